// The PDF export as a command of its own, bundled by bench/frontend/peers/pdf-peers.sh,
// so that it can be timed beside afterwriting as whole processes:
//   export <doc.json> <out>   one export in this fresh process (cold); prints its milliseconds
//   warm <doc.json> <runs>    exports in one process; prints each run's milliseconds,
//                             wall then processor time (wall:cpu)
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { buildPdfDocument } from "../../../frontend/pdf/pdf-document";
import { COURIER_PRIME_FILES, type CourierPrimeFaces } from "../../../frontend/pdf/pdf-fonts";
import { openPdfWriter } from "../../../frontend/pdf/pdf-writer";
import type { ScriptSettings } from "../../../frontend/records/script-settings";

interface Stored {
  document: unknown;
  settings: ScriptSettings;
}

/** The four faces from the font package, as the page's assets carry them. */
function readFaces(): CourierPrimeFaces {
  const base = dirname(createRequire(import.meta.url).resolve("@expo-google-fonts/courier-prime/package.json"));
  const read = (key: keyof CourierPrimeFaces) => new Uint8Array(readFileSync(join(base, COURIER_PRIME_FILES[key])));
  return { normal: read("normal"), bold: read("bold"), italics: read("italics"), bolditalics: read("bolditalics") };
}

async function exportOnce(stored: Stored, faces: CourierPrimeFaces): Promise<Uint8Array> {
  const writer = await openPdfWriter(faces);
  return writer.write(buildPdfDocument(stored.document, stored.settings, writer.measure));
}

async function main(): Promise<void> {
  const [command, path, arg] = process.argv.slice(2);
  const start = performance.now();
  const stored = JSON.parse(readFileSync(path, "utf8")) as Stored;
  if (command === "export") {
    writeFileSync(arg, await exportOnce(stored, readFaces()));
    console.log((performance.now() - start).toFixed(1));
    return;
  }
  if (command === "warm") {
    const faces = readFaces();
    const times: string[] = [];
    for (let k = 0; k < Number(arg ?? 10); k++) {
      const run = performance.now();
      const cpu = process.cpuUsage();
      await exportOnce(stored, faces);
      const used = process.cpuUsage(cpu);
      times.push(`${(performance.now() - run).toFixed(1)}:${((used.user + used.system) / 1000).toFixed(1)}`);
    }
    console.log(times.join(" "));
    return;
  }
  throw new Error(`unknown command ${command}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
