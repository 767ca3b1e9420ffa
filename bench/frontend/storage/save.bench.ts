// A save of the 120-page generated script through the fake host, beside the
// cost of serialising its document alone. Goal: the save within 1.2× of the
// serialisation, and no page reflow (the settings record keeps its page and
// element records, so nothing makes the editor lay the script out again).
import { bench, describe } from "vitest";
import { writeEditorStateJSON } from "../../../frontend/document";
import { saveScript } from "../../../frontend/library/scripts";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { signedInUser } from "../../../frontend/storage/test-support";
import { featureScriptEditor } from "../kit";

await signedInUser({ currentId: "SCRIPT000001" });
const settings = newScriptSettings();
const { pages, elements } = settings;
const editor = featureScriptEditor(settings);

let reflows = 0;
editor.registerUpdateListener(({ dirtyElements }) => {
  if (dirtyElements.size > 0) reflows++;
});
const saved = await saveScript(writeEditorStateJSON(editor.getEditorState()), settings);
const kept = saved === settings && saved.pages === pages && saved.elements === elements;
console.log(`settings record kept by a save: ${kept ? "yes" : "NO"}; editor updates during saves: ${reflows}`);

describe("save, 120-page script (goal: within 1.2× of serialising)", () => {
  bench(
    "serialise the document",
    () => {
      writeEditorStateJSON(editor.getEditorState());
    },
    { iterations: 20, time: 0, throws: true },
  );

  bench(
    "save (serialise, scramble, write, stamp, store)",
    async () => {
      await saveScript(writeEditorStateJSON(editor.getEditorState()), settings);
    },
    { iterations: 20, time: 0, throws: true },
  );
});
