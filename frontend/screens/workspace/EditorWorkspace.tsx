// Everything of the editor screen around the pages: the element bar and the
// statistics on the left, the buttons and widget rows on the right, the
// margin overlay, the suggestion list and the settings screen.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import IconChevronsLeft from "@tabler/icons-react/icons/IconChevronsLeft";
import IconChevronsRight from "@tabler/icons-react/icons/IconChevronsRight";
import type { LexicalEditor } from "lexical";
import { useEffect, useRef, useState, type JSX, type ReactNode } from "react";
import type { ScreenplayElementNode } from "../../document";
import { removeCharacterKeys, updateCharactersFromCues } from "../../library/characters";
import type { CharacterEntry } from "../../library/types";
import { DEFAULT_SCRIPT_SETTINGS, type WidgetStatus } from "../../records/script-settings";
import { useSettings, type OpenScriptSettings } from "../settings-context";
import { CharactersWidget } from "../widgets/CharactersWidget";
import { FormattingWidget } from "../widgets/FormattingWidget";
import { NotebookWidget } from "../widgets/NotebookWidget";
import { ScenesWidget } from "../widgets/ScenesWidget";
import { ButtonsWidget } from "./ButtonsWidget";
import { $documentLists, sceneLocations, type CueChanges } from "./document-lists";
import { ElementBar } from "./ElementBar";
import { ImportExportWidget } from "./ImportExportWidget";
import { MetaOverlay } from "./MetaOverlay";
import { AutocompletePopup } from "../widgets/AutocompletePopup";
import { FindReplaceWidget } from "../widgets/FindReplaceWidget";
import { DailyGoalsWidget } from "../widgets/DailyGoalsWidget";
import { StatsWidget } from "../widgets/StatsWidget";
import { SettingsMenu } from "../settings/SettingsMenu";
import { SpellingPlugin } from "../../spelling/SpellingPlugin";
import { hideTooltipsOnUse } from "../ui/tooltips";
import { returnToEditor } from "./return-to-editor";
import { clearSearchHighlights } from "./search-mark";
import type { WorkspaceNode } from "./selection";
import { useMountedWidgets, WIDGET_ROWS, type WidgetRow } from "./widget-rows";
import type { SceneItem } from "./widget-props";
import { registerWorkspaceWatch, type TextMarks } from "./workspace-listeners";
import "./workspace.css";

/** The four floating buttons come back this long after the panel starts to move. */
export const BUTTONS_HIDDEN_MS = 300;

const NO_TEXT_MARKS: TextMarks = { isBold: false, isItalic: false, isUnderline: false, isStrikethrough: false, isHighlight: false };

function sameMarks(a: TextMarks, b: TextMarks): boolean {
  return (Object.keys(a) as (keyof TextMarks)[]).every((name) => a[name] === b[name]);
}

function widgetStatusOf(s: OpenScriptSettings): WidgetStatus {
  return s.widgetStatus ?? DEFAULT_SCRIPT_SETTINGS.widgetStatus;
}

/** Hands cue changes to the registry in order; a later answer replaces an earlier list. */
async function reportCues({ cues, removals }: CueChanges, setList: (list: CharacterEntry[]) => void): Promise<void> {
  try {
    const [afterCues, cuesChanged] = await updateCharactersFromCues(cues);
    if (cuesChanged) setList(afterCues);
    const [afterRemovals, removalsChanged] = await removeCharacterKeys(removals);
    if (removalsChanged) setList(afterRemovals);
  } catch (error) {
    console.error("Error updating the character list:", error);
  }
}

interface RowProps {
  row: WidgetRow;
  open: boolean;
  mounted: boolean;
  onToggle: () => void;
  children: ReactNode;
}

function Row({ row, open, mounted, onToggle, children }: RowProps): JSX.Element {
  const Icon = row.icon;
  return (
    <div id={row.id} className={`menu-row ${row.size}${open ? " open" : ""}`}>
      <div className="row-toggle" onClick={onToggle}>
        <Icon size={14} />
        <h4>{row.title}</h4>
      </div>
      {mounted && <div className="widget-content simple-scroll">{children}</div>}
    </div>
  );
}

function rowContent(row: WidgetRow, props: WorkspaceView): ReactNode {
  const { editor, activeNode, locked } = props;
  switch (row.flag) {
    case "formatting":
      return <FormattingWidget editor={editor} node={activeNode} {...props.textMarks} />;
    case "notes":
      return <NotebookWidget editor={editor} node={activeNode} locked={locked} />;
    case "characters":
      return <CharactersWidget editor={editor} characterList={props.characterList} locked={locked} />;
    case "scenes":
      return <ScenesWidget editor={editor} sceneList={props.sceneList} activeNode={activeNode} locked={locked} />;
    case "findReplace":
      return <FindReplaceWidget editor={editor} locked={locked} />;
    case "importExport":
      return <ImportExportWidget editor={editor} />;
    case "goals":
      return <DailyGoalsWidget />;
  }
}

interface WorkspaceView {
  editor: LexicalEditor;
  activeNode: WorkspaceNode | null;
  locked: boolean;
  textMarks: TextMarks;
  characterList: CharacterEntry[];
  sceneList: SceneItem[];
}

export function EditorWorkspace(): JSX.Element {
  const [editor] = useLexicalComposerContext();
  const { s, updateS } = useSettings();
  const locked = s.locked === true;
  const widgetStatus = widgetStatusOf(s);

  const [panelExpanded, setPanelExpanded] = useState(true);
  const [buttonsHidden, setButtonsHidden] = useState(false);
  const [mountedWidgets, mountNow] = useMountedWidgets(widgetStatus);
  const [activeNode, setActiveNode] = useState<WorkspaceNode | null>(null);
  const [nodeElement, setNodeElement] = useState("");
  const [textMarks, setTextMarks] = useState<TextMarks>(NO_TEXT_MARKS);
  const [dualCandidate, setDualCandidate] = useState(false);
  const [sceneList, setSceneList] = useState<SceneItem[]>([]);
  const [nodeList, setNodeList] = useState<ScreenplayElementNode[]>([]);
  const [characterList, setCharacterList] = useState<CharacterEntry[]>([]);
  const [settingsShown, setSettingsShown] = useState(false);
  const locations = useRef<string[]>([]);
  locations.current = sceneLocations(sceneList);

  useEffect(() => {
    const lists = editor.getEditorState().read($documentLists);
    setSceneList(lists.sceneList);
    setNodeList(lists.nodeList);
    return registerWorkspaceWatch(editor, {
      // Most updates are typing, which leaves the marks as they were.
      onTextMarks: (next) => setTextMarks((current) => (sameMarks(current, next) ? current : next)),
      onActive: (marks) => {
        setActiveNode(marks.activeNode);
        setNodeElement(marks.nodeElement);
        setDualCandidate(marks.dualCandidate);
      },
      onLists: (next) => {
        setSceneList(next.sceneList);
        setNodeList(next.nodeList);
      },
      onCueChanges: (changes) => void reportCues(changes, setCharacterList),
    });
  }, [editor]);

  useEffect(hideTooltipsOnUse, []);

  useEffect(() => {
    if (!buttonsHidden) return;
    const timer = setTimeout(() => setButtonsHidden(false), BUTTONS_HIDDEN_MS);
    return () => clearTimeout(timer);
  }, [buttonsHidden, panelExpanded]);

  const toggleRow = (row: WidgetRow) => {
    const opening = !widgetStatus[row.flag];
    updateS((current) => ({ ...current, widgetStatus: { ...widgetStatusOf(current), [row.flag]: opening } }) as OpenScriptSettings);
    if (opening) mountNow(row.flag);
    if (row.flag === "findReplace") clearSearchHighlights();
  };

  const settingsStateChange = (shown: boolean) => {
    setSettingsShown(shown);
    // The settings screen has closed: the writer types on where they were.
    if (!shown) returnToEditor(editor);
  };

  const view: WorkspaceView = { editor, activeNode, locked, textMarks, characterList, sceneList };
  const rightClasses = [panelExpanded ? "" : "collapsed", buttonsHidden ? "buttons-hidden" : ""].join(" ").trim();

  return (
    <>
      <aside className="left-container">
        <ElementBar editor={editor} activeNode={activeNode} nodeElement={nodeElement} dualCandidate={dualCandidate} locked={locked} />
        <StatsWidget editor={editor} />
      </aside>
      <aside id="right" className={rightClasses}>
        <div className="right-container">
          <ButtonsWidget editor={editor} onSettingsStateChange={settingsStateChange} />
          {WIDGET_ROWS.filter((row) => !(locked && row.flag === "formatting")).map((row) => (
            <Row key={row.id} row={row} open={widgetStatus[row.flag]} mounted={mountedWidgets[row.flag]} onToggle={() => toggleRow(row)}>
              {rowContent(row, view)}
            </Row>
          ))}
          <button
            id="toggleToolbar"
            type="button"
            onClick={() => {
              setPanelExpanded((expanded) => !expanded);
              setButtonsHidden(true);
            }}
          >
            {panelExpanded ? <IconChevronsRight size={20} /> : <IconChevronsLeft size={20} />}
          </button>
        </div>
      </aside>
      <MetaOverlay editor={editor} nodeList={nodeList} sceneList={sceneList} s={s} />
      <AutocompletePopup
        editor={editor}
        activeNode={activeNode}
        nodeKey={activeNode?.getKey() ?? null}
        nodeElement={nodeElement}
        updateCharacterList={setCharacterList}
        sceneListRef={locations}
      />
      <SpellingPlugin characters={characterList} />
      {settingsShown && <SettingsMenu editor={editor} onSettingsStateChange={settingsStateChange} />}
    </>
  );
}
