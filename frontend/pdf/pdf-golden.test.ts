// The printed text of every fixture, page by page as poppler lays it out,
// against the text kept in golden/: a change that moves, drops or adds a
// character anywhere shows here. UPDATE_PDF_GOLDEN=1 writes the files anew
// (compressed: the whole scripts' text is large).
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { gunzipSync, gzipSync } from "node:zlib";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { pdfBytes } from "./export-pdf";
import { pdfFixtures } from "./pdf-fixtures";
import { PdfFile, testFaces } from "./test-kit";

const GOLDEN = join(import.meta.dirname, "golden");
const update = process.env.UPDATE_PDF_GOLDEN === "1";

describe("printed text against the golden files", () => {
  it.each(pdfFixtures().map((fixture) => [fixture.name, fixture] as const))("%s", async (name, fixture) => {
    const file = new PdfFile(await pdfBytes(fixture.document, fixture.settings, testFaces()));
    const pages = file.pages();
    const path = join(GOLDEN, `${name}.txt.gz`);
    if (update) {
      mkdirSync(GOLDEN, { recursive: true });
      writeFileSync(path, gzipSync(pages.join("\f")));
    }
    expect(existsSync(path), `${path} exists`).toBe(true);
    const golden = gunzipSync(readFileSync(path)).toString("utf8").split("\f");
    expect(Number(file.info().Pages)).toBe(golden.length);
    pages.forEach((text, index) => expect(text, `page ${index + 1}`).toBe(golden[index]));
    expect(file.fonts().length).toBeGreaterThan(0);
    expect(file.fonts().every((font) => font.embedded)).toBe(true);
  });
});
