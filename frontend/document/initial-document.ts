// What a script without a stored document starts from: one page holding a
// shot "FADE IN:". A plain record of the document model, so the library and
// the editor both take it without loading each other.
import type { EditorStateJSON } from "./editor-state-json";

/** A fresh copy of the initial document in its JSON form. */
export function initialDocumentJSON(): EditorStateJSON {
  return {
    root: {
      children: [
        {
          children: [
            {
              children: [{ detail: 0, format: 0, mode: "normal", style: "", text: "FADE IN:", type: "text", version: 1 }],
              direction: null,
              format: "",
              indent: 0,
              type: "screenplay_element",
              version: 1,
              element: "shot",
              lines: 1,
              notes: [],
              styles: { topMargin: 1 },
            },
          ],
          direction: null,
          format: "",
          indent: 0,
          type: "page",
          version: 1,
          number: 1,
          lines: 0,
          splitTop: false,
          splitBottom: false,
          contdCharacter: "",
        },
      ],
      direction: null,
      format: "",
      indent: 0,
      type: "root",
      version: 1,
    },
  };
}
