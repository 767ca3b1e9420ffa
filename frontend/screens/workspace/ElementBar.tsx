// The left panel's column of element types, dual dialogue and page break.
import IconColumns from "@tabler/icons-react/icons/IconColumns";
import IconPageBreak from "@tabler/icons-react/icons/IconPageBreak";
import type { LexicalEditor } from "lexical";
import type { JSX, ReactNode } from "react";
import { TOGGLE_DUAL_DIALOGUE } from "../../document";
import { INSERT_PAGE_BREAK, SET_ELEMENT } from "../../editor/commands";
import { ThemeTables } from "../../records/theme-tables";
import { returnToEditor } from "./return-to-editor";
import type { WorkspaceNode } from "./selection";

export interface ElementBarProps {
  editor: LexicalEditor;
  activeNode: WorkspaceNode | null;
  nodeElement: string;
  dualCandidate: boolean;
  locked: boolean;
}

interface ItemProps {
  id: string;
  caption: string;
  icon: ReactNode;
  className: string;
  onClick: () => void;
}

function Item({ id, caption, icon, className, onClick }: ItemProps): JSX.Element {
  return (
    // The press leaves the keyboard with the editor: after choosing, the
    // writer types on (Enter below a new dual dialogue block among others).
    <div id={id} className={`icon-circle slider ${className}`.trim()} onMouseDown={(event) => event.preventDefault()} onClick={onClick}>
      {icon}
      <span className="slider-text">{caption}</span>
    </div>
  );
}

export function ElementBar({ editor, activeNode, nodeElement, dualCandidate, locked }: ElementBarProps): JSX.Element {
  // A locked draft's bar stays visible but does nothing. Otherwise the writer
  // types on at the caret the command left, also when a field had the keyboard.
  const unlessLocked = (run: () => void) => () => {
    if (locked) return;
    run();
    returnToEditor(editor);
  };
  const activeIf = (name: string) => (nodeElement === name ? "active" : "");
  return (
    <div className="element-icons">
      {ThemeTables.elementIcons.map(({ name, icon: Icon }) => (
        <Item
          key={name}
          id={`element-${name}`}
          caption={name.toUpperCase()}
          icon={<Icon size={24} />}
          className={activeIf(name)}
          onClick={unlessLocked(() => editor.dispatchCommand(SET_ELEMENT, { element: name, node: activeNode }))}
        />
      ))}
      <Item
        id="element-dual_dialogue"
        caption="DUAL DIALOGUE"
        icon={<IconColumns size={24} />}
        className={`${activeIf("dual_dialogue")} ${dualCandidate ? "lit" : ""}`}
        onClick={unlessLocked(() => editor.dispatchCommand(TOGGLE_DUAL_DIALOGUE, undefined))}
      />
      <Item
        id="element-page_break"
        caption="PAGE BREAK"
        icon={<IconPageBreak size={24} />}
        className={activeIf("page_break")}
        onClick={unlessLocked(() => editor.dispatchCommand(INSERT_PAGE_BREAK, undefined))}
      />
    </div>
  );
}

/** The icon the element bar shows for page breaks, also used in the margin. */
export { IconPageBreak as PageBreakIcon };
