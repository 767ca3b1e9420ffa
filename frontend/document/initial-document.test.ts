import { createEditor } from "lexical";
import { describe, expect, it } from "vitest";
import { ScreenplayNodes } from ".";
import { initialDocumentJSON } from "./initial-document";

describe("the initial document record", () => {
  it("is a document the model reads and writes back unchanged", () => {
    const editor = createEditor({
      nodes: [...ScreenplayNodes],
      onError: (error) => {
        throw error;
      },
    });
    const state = editor.parseEditorState(JSON.stringify(initialDocumentJSON()));
    expect(state.toJSON()).toEqual(initialDocumentJSON());
  });

  it("gives a fresh copy each time, so a writer of one never changes the next", () => {
    const first = initialDocumentJSON();
    first.root.children[0].children.length = 0;
    expect(initialDocumentJSON().root.children[0].children).toHaveLength(1);
  });
});
