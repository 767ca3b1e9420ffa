// The scripts the PDF is timed on beside afterwriting, written out for
// bench/frontend/peers/pdf-peers.sh: each laid out by the page flow as a
// document (<name>.json, with its settings) and as Fountain (<name>.fountain).
// usage: prepare <dir>
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createHeadlessEditor } from "@lexical/headless";
import { ScreenplayNodes } from "../../../frontend/document";
import { exportFountain } from "../../../frontend/formats/fountain-export";
import { pdfFixtures } from "../../../frontend/pdf/pdf-fixtures";

/** The shapes timed against the peer: the generated feature script and the real-script shapes. */
const TIMED = ["feature", "talky", "dense-action", "emphasis", "duals-numbered"];

async function main(): Promise<void> {
  const [command, ...args] = process.argv.slice(2);
  if (command === "prepare") {
    const dir = args[0];
    mkdirSync(dir, { recursive: true });
    for (const fixture of pdfFixtures().filter((f) => TIMED.includes(f.name))) {
      writeFileSync(join(dir, `${fixture.name}.json`), JSON.stringify({ document: fixture.document, settings: fixture.settings }));
      const editor = createHeadlessEditor({ nodes: [...ScreenplayNodes], onError: (error) => console.error(error) });
      editor.setEditorState(editor.parseEditorState(JSON.stringify(fixture.document)));
      writeFileSync(join(dir, `${fixture.name}.fountain`), exportFountain(editor, fixture.settings));
    }
    console.log(TIMED.join(" "));
    return;
  }
  throw new Error(`unknown command ${command}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
