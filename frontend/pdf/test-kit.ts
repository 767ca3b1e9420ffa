// Documents as JSON and poppler read-backs for the PDF tests.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { installFakeBridge } from "../tests/fake-bridge";
import { COURIER_PRIME_FILES, type CourierPrimeFaces } from "./pdf-fonts";

type Json = Record<string, unknown>;

export function text(value: string, format = 0, style = ""): Json {
  return { detail: 0, format, mode: "normal", style, text: value, type: "text", version: 1 };
}

export const linebreak: Json = { type: "linebreak", version: 1 };

/** A screenplay element; a string is one plain run. */
export function el(element: string, content: string | Json[], styles: Json = {}): Json {
  const children = typeof content === "string" ? (content === "" ? [] : [text(content)]) : content;
  return {
    children,
    direction: null,
    format: "",
    indent: 0,
    type: "screenplay_element",
    version: 1,
    element,
    lines: 1,
    notes: [],
    styles: { topMargin: element === "dialogue" || element === "parenthetical" ? 0 : 1, ...styles },
  };
}

export function dual(...elements: Json[]): Json {
  return { type: "dual_dialogue", lines: 5, screenplayElements: [], screenplayElementsJSON: elements };
}

export function page(children: Json[], flags: { splitTop?: boolean; splitBottom?: boolean; contdCharacter?: string } = {}): Json {
  return {
    children,
    direction: null,
    format: "",
    indent: 0,
    type: "page",
    version: 1,
    number: 1,
    lines: 0,
    splitTop: flags.splitTop ?? false,
    splitBottom: flags.splitBottom ?? false,
    contdCharacter: flags.contdCharacter ?? "",
  };
}

export function doc(...pages: Json[]): Json {
  return { root: { children: pages, direction: null, format: "", indent: 0, type: "root", version: 1 } };
}

let faces: CourierPrimeFaces | null = null;

/** The four faces read from the font package, as the page's assets carry them. */
export function testFaces(): CourierPrimeFaces {
  if (faces === null) {
    const require = createRequire(import.meta.url);
    const base = dirname(require.resolve("@expo-google-fonts/courier-prime/package.json"));
    const read = (key: keyof CourierPrimeFaces) => new Uint8Array(readFileSync(join(base, COURIER_PRIME_FILES[key])));
    faces = { normal: read("normal"), bold: read("bold"), italics: read("italics"), bolditalics: read("bolditalics") };
  }
  return faces;
}

export interface Word {
  page: number;
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
}

/** A PDF written to a temporary file, read back with poppler's tools. */
export class PdfFile {
  readonly path: string;

  constructor(bytes: Uint8Array) {
    this.path = join(mkdtempSync(join(tmpdir(), "tsl-pdf-")), "out.pdf");
    writeFileSync(this.path, bytes);
  }

  info(): Record<string, string> {
    const out: Record<string, string> = {};
    for (const line of execFileSync("pdfinfo", [this.path], { encoding: "utf8" }).split("\n")) {
      const at = line.indexOf(":");
      if (at > 0) out[line.slice(0, at).trim()] = line.slice(at + 1).trim();
    }
    return out;
  }

  /** The layout text of each page. */
  pages(): string[] {
    return execFileSync("pdftotext", ["-layout", this.path, "-"], { encoding: "utf8" }).split("\f").slice(0, -1);
  }

  /** Lines of a page's layout text with their leading space kept and blank lines dropped. */
  lines(pageNumber: number): string[] {
    return this.pages()[pageNumber - 1]
      .split("\n")
      .map((line) => line.trimEnd())
      .filter((line) => line !== "");
  }

  fonts(): { name: string; embedded: boolean }[] {
    const rows = execFileSync("pdffonts", [this.path], { encoding: "utf8" }).split("\n").slice(2);
    return rows
      .filter((row) => row.trim() !== "")
      .map((row) => {
        const cells = row.trim().split(/\s+/);
        return { name: cells[0].replace(/^[A-Z]{6}\+/, ""), embedded: cells[cells.length - 5] === "yes" };
      });
  }

  /** Every word with its box, from pdftotext -bbox. */
  words(): Word[] {
    const html = execFileSync("pdftotext", ["-bbox", this.path, "-"], { encoding: "utf8" });
    const words: Word[] = [];
    let pageNumber = 0;
    for (const line of html.split("\n")) {
      if (line.includes("<page ")) pageNumber++;
      const match = /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">(.*)<\/word>/.exec(line);
      if (match) {
        words.push({ page: pageNumber, xMin: Number(match[1]), yMin: Number(match[2]), xMax: Number(match[3]), text: unescapeHtml(match[4]) });
      }
    }
    return words;
  }
}

function unescapeHtml(value: string): string {
  return value.replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
}

/** A fake host whose save dialog answers with the path (null: cancelled) and records what it was asked. */
export function hostWithSaveDialog(answer: string | null) {
  const bridge = installFakeBridge();
  const asked: unknown[] = [];
  bridge.handle("plugin:dialog|save", (args) => {
    asked.push(args);
    if (answer !== null) bridge.allowPath(answer);
    return answer;
  });
  return { bridge, asked };
}
