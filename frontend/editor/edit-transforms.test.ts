import { createHeadlessEditor } from "@lexical/headless";
import { $createTextNode, $getRoot, $isTextNode, TextNode } from "lexical";
import { describe, expect, it } from "vitest";
import { $createPageNode, $createScreenplayElementNode, ScreenplayNodes } from "../document";
import { registerEditTransform } from "./edit-transforms";

describe("registerEditTransform", () => {
  it("runs on later edits only, and no more once removed", () => {
    const editor = createHeadlessEditor({
      nodes: [...ScreenplayNodes],
      onError: (error) => {
        throw error;
      },
    });
    const texts = ["INT. LAB", "Hum.", "Buzz."];
    editor.update(
      () => {
        const page = $createPageNode(1);
        for (const text of texts) page.append($createScreenplayElementNode("action").append($createTextNode(text)));
        $getRoot().append(page);
      },
      { discrete: true },
    );
    const before = editor.getEditorState();
    const seen: string[] = [];
    const remove = registerEditTransform(editor, TextNode, (run) => void seen.push(run.getTextContent()));
    editor.update(() => {}, { discrete: true });
    // Nothing was marked changed: no transform ran and the state is the same.
    expect(seen).toEqual([]);
    expect(editor.getEditorState()).toBe(before);

    const typeInto = (index: number, text: string) =>
      editor.update(
        () => {
          const run = $getRoot().getAllTextNodes()[index];
          if ($isTextNode(run)) run.setTextContent(text);
        },
        { discrete: true },
      );
    typeInto(1, "Hummm.");
    expect(seen).toEqual(["Hummm."]);
    remove();
    typeInto(2, "Bzz.");
    expect(seen).toEqual(["Hummm."]);
  });
});
