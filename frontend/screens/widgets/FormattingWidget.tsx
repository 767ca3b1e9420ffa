// Character formats, the highlight and its colour, and the look of a custom element.
import IconAlignCenter from "@tabler/icons-react/icons/IconAlignCenter";
import IconAlignLeft from "@tabler/icons-react/icons/IconAlignLeft";
import IconAlignRight from "@tabler/icons-react/icons/IconAlignRight";
import IconBold from "@tabler/icons-react/icons/IconBold";
import IconHighlight from "@tabler/icons-react/icons/IconHighlight";
import IconItalic from "@tabler/icons-react/icons/IconItalic";
import IconStrikethrough from "@tabler/icons-react/icons/IconStrikethrough";
import IconUnderline from "@tabler/icons-react/icons/IconUnderline";
import { $getNodeByKey, $getSelection, $setSelection, FORMAT_TEXT_COMMAND, type LexicalEditor, type TextFormatType } from "lexical";
import { useEffect, useState, type JSX, type MouseEvent, type ReactNode } from "react";
import { $isScreenplayElementNode } from "../../document";
import { APPLY_TEXT_STYLE } from "../../editor/commands";
import { DEFAULT_SCRIPT_SETTINGS } from "../../records/script-settings";
import { isScriptSettings } from "../../storage/session";
import { useSettings } from "../settings-context";
import { InchInput } from "../ui/InchInput";
import { highlightStyle, HIGHLIGHT_COLORS } from "./character-lines";
import { returnToEditor } from "../workspace/return-to-editor";
import { applyCustomRecord, clampMargin, DEFAULT_CUSTOM_RECORD, type Alignment, type CustomRecord } from "./custom-element";
import type { FormattingWidgetProps } from "../workspace/widget-props";
import "./side-widgets.css";
import "./formatting.css";

// Keeps the caret and the selected text in the editor while a button is pressed.
const keepFocus = (event: MouseEvent) => event.preventDefault();

function Circle({ label, active, onClick, children }: { label: string; active?: boolean; onClick: () => void; children: ReactNode }): JSX.Element {
  return (
    <div className={active ? "icon-circle active" : "icon-circle"} role="button" title={label} aria-label={label} onMouseDown={keepFocus} onClick={onClick}>
      {children}
    </div>
  );
}

const ALIGNMENTS: { align: Alignment; label: string; icon: JSX.Element }[] = [
  { align: "left", label: "Align left", icon: <IconAlignLeft size={20} /> },
  { align: "center", label: "Align center", icon: <IconAlignCenter size={20} /> },
  { align: "right", label: "Align right", icon: <IconAlignRight size={20} /> },
];

/** Sets the selection to itself, so the editor shows it again after a click outside. */
function reselect(editor: LexicalEditor): void {
  editor.update(() => {
    const selection = $getSelection();
    $setSelection(selection === null ? null : selection.clone());
  });
}

export function FormattingWidget({ editor, node, isBold, isItalic, isStrikethrough, isUnderline, isHighlight }: FormattingWidgetProps): JSX.Element {
  const { s, updateS } = useSettings();
  const [pickerOpen, setPickerOpen] = useState(false);
  const [isCustom, setIsCustom] = useState(false);
  const [shown, setShown] = useState<CustomRecord>({ ...DEFAULT_CUSTOM_RECORD });
  const highlightColor = s.highlightColor ?? DEFAULT_SCRIPT_SETTINGS.highlightColor;
  const pages = s.pages ?? DEFAULT_SCRIPT_SETTINGS.pages;
  const nodeKey = node ? node.getKey() : null;

  useEffect(() => {
    if (nodeKey === null) return;
    const found = editor.getEditorState().read(() => {
      const element = $getNodeByKey(nodeKey);
      return $isScreenplayElementNode(element) ? { type: element.getElement(), styles: element.getStyles() } : null;
    });
    if (found?.type === "custom") {
      setShown((current) => ({ ...current, ...found.styles }) as CustomRecord);
      setIsCustom(true);
    } else {
      setIsCustom(false);
    }
  }, [editor, nodeKey, node]);

  const change = (patch: Partial<CustomRecord>) => {
    if (nodeKey === null) return;
    const record = { ...shown, ...patch };
    applyCustomRecord(editor, nodeKey, record);
    setShown(record);
  };

  const formatButton = (format: TextFormatType, label: string, active: boolean, icon: JSX.Element) => (
    <Circle key={format} label={label} active={active} onClick={() => editor.dispatchCommand(FORMAT_TEXT_COMMAND, format)}>
      {icon}
    </Circle>
  );

  const togglePicker = () => {
    setPickerOpen((open) => !open);
    reselect(editor);
  };

  const pick = (color: string) => {
    updateS((current) => (isScriptSettings(current) ? { ...current, highlightColor: color } : current));
    setPickerOpen(false);
    reselect(editor);
  };

  return (
    <div className={isCustom ? "formatting-widget overexpanded" : "formatting-widget"}>
      {pickerOpen
        ? HIGHLIGHT_COLORS.map((color) => (
            <div key={color} className={`color-selector ${color}`} role="button" aria-label={color} onMouseDown={keepFocus} onClick={() => pick(color)} />
          ))
        : [
            formatButton("bold", "Bold", isBold, <IconBold size={20} />),
            formatButton("italic", "Italic", isItalic, <IconItalic size={20} />),
            formatButton("underline", "Underline", isUnderline, <IconUnderline size={20} />),
            formatButton("strikethrough", "Strikethrough", isStrikethrough, <IconStrikethrough size={14} />),
            <Circle
              key="highlight"
              label="Highlight"
              active={isHighlight}
              onClick={() => editor.dispatchCommand(APPLY_TEXT_STYLE, highlightStyle(isHighlight ? null : highlightColor))}
            >
              <IconHighlight size={20} />
            </Circle>,
          ]}
      <div id="highlightColor" className={`color-selector ${highlightColor}`} role="button" aria-label="Highlight colour" onMouseDown={keepFocus} onClick={togglePicker} />
      {isCustom && (
        <div className="customSelections">
          {ALIGNMENTS.map(({ align, label, icon }) => (
            <Circle
              key={align}
              label={label}
              active={shown.align === align}
              onClick={() => {
                change({ align });
                returnToEditor(editor);
              }}
            >
              {icon}
            </Circle>
          ))}
          <input type="checkbox" id="lineAbove" name="lineAbove" checked={shown.topMargin === 1} onChange={() => {
              change({ topMargin: shown.topMargin === 1 ? 0 : 1 });
              returnToEditor(editor);
            }}
          />
          <label htmlFor="lineAbove">Space above?</label>
          <label htmlFor="leftMargin" className="margin-label">
            Left margin (in)
          </label>
          <label htmlFor="rightMargin" className="margin-label">
            Right margin (in)
          </label>
          <InchInput
            id="leftMargin"
            name="leftMargin"
            value={shown.marginLeft}
            onCommit={(typed) => change({ marginLeft: clampMargin(typed, pages, shown.marginRight) })}
          />
          <InchInput
            id="rightMargin"
            name="rightMargin"
            value={shown.marginRight}
            onCommit={(typed) => change({ marginRight: clampMargin(typed, pages, shown.marginLeft) })}
          />
        </div>
      )}
    </div>
  );
}
