// Class names the editor gives to the document's nodes and text formats.
import type { EditorThemeClasses } from "lexical";
import "../styles/document.css";

export const EditorTheme: EditorThemeClasses = {
  scene: "editor-element scene",
  action: "editor-element action",
  character: "editor-element character",
  dialogue: "editor-element dialogue",
  transition: "editor-element transition",
  parenthetical: "editor-element parenthetical",
  shot: "editor-element shot",
  custom: "editor-element custom",
  dual_dialogue: "editor-element dual-dialogue",
  page_break: "editor-element page-break",
  text: {
    bold: "editor-text-bold",
    italic: "editor-text-italic",
    underline: "editor-text-underline",
    strikethrough: "editor-text-strikethrough",
    underlineStrikethrough: "editor-text-underlineStrikethrough",
    code: "editor-text-code",
  },
};

/** The class text of an element or block type, e.g. "editor-element scene". */
export function themeClassText(theme: EditorThemeClasses, type: string): string {
  const value = theme[type];
  return typeof value === "string" ? value : "";
}
