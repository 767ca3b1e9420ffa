// @vitest-environment jsdom
// Final Draft files of the 120-page generated script: export, and import
// into an empty document (the XML parser included).
import { bench, describe } from "vitest";
import { exportFdx } from "../../../frontend/formats/fdx-write";
import { importFdx } from "../../../frontend/formats/fdx-import";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { emptyDocument, featureScriptEditor } from "../kit";

const settings = newScriptSettings();
const script = featureScriptEditor(settings);
const fdx = exportFdx(script, settings);
console.log(`generated script as Final Draft XML: ${(fdx.length / 1024).toFixed(0)} KB`);

describe("Final Draft, 120-page script", () => {
  bench(
    "export",
    () => {
      exportFdx(script, settings);
    },
    { iterations: 20, time: 0, throws: true },
  );

  bench(
    "import into an empty document",
    () => {
      const { editor, key } = emptyDocument();
      editor.update(() => importFdx(fdx, key), { discrete: true });
    },
    { iterations: 10, time: 0, throws: true },
  );
});
