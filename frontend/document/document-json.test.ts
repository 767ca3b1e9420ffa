import { createHeadlessEditor } from "@lexical/headless";
import { $createLineBreakNode, $createTextNode, $getRoot, type LexicalEditor } from "lexical";
import { describe, expect, it } from "vitest";
import { EditorTheme, readEditorStateJSON, ScreenplayNodes, writeEditorStateJSON } from "./index";
import { $createPageNode } from "./page-node";
import { $createScreenplayElementNode } from "./screenplay-element-node";

function newEditor(): LexicalEditor {
  return createHeadlessEditor({ nodes: [...ScreenplayNodes], theme: EditorTheme, onError: (error) => { throw error; } });
}

describe("document JSON", () => {
  it("smoke", () => {
    const editor = newEditor();
    editor.update(() => {
      const page = $createPageNode(1);
      const el = $createScreenplayElementNode("scene");
      el.append($createTextNode("INT. HOUSE"), $createLineBreakNode(), $createTextNode("x"));
      page.append(el);
      $getRoot().clear().append(page);
    }, { discrete: true });
    const text = writeEditorStateJSON(editor.getEditorState());
    const again = writeEditorStateJSON(readEditorStateJSON(editor, text));
    expect(again).toBe(text);
  });
});
