// Writing placed pages as a PDF file through PDFKit: its document, pages,
// compression and font embedding (Courier Prime, subset to the glyphs the
// script uses), with the page content written as plain drawing operators.
import type { CourierPrimeFaces } from "./pdf-fonts";
import { FONT_ASCENT, FONT_SIZE, monospaceWidth } from "./pdf-styles";
import type { Face, Measure, PdfPlan } from "./pdf-document";

/** The parts of a PDFKit document and its embedded fonts this writer uses. */
interface KitFont {
  id: string;
  ref(): unknown;
  encode(text: string): [string[], { xAdvance: number }[]];
  widthOfString(text: string, size: number): number;
  font: { availableFeatures?: string[] };
}
interface KitPage {
  fonts: Record<string, unknown>;
  write(chunk: string): void;
}
interface KitDocument {
  page: KitPage;
  _font: KitFont;
  info: Record<string, unknown>;
  registerFont(name: string, source: Uint8Array): KitDocument;
  font(name: string): KitDocument;
  addPage(options: { size: [number, number]; margin: number }): KitDocument;
  on(event: "data", listener: (chunk: Uint8Array) => void): void;
  on(event: "end" | "error", listener: (value?: unknown) => void): void;
  end(): void;
}
type KitConstructor = new (options: Record<string, unknown>) => KitDocument;

let loading: Promise<KitConstructor> | null = null;

// PDFKit is loaded on the first export only: it is large, and start-up never needs it.
function loadKit(): Promise<KitConstructor> {
  if (loading === null) {
    loading = import("pdfkit").then((module) => (module.default ?? module) as unknown as KitConstructor);
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

const FACE_KEYS: readonly (keyof CourierPrimeFaces)[] = ["normal", "bold", "italics", "bolditalics"];
const FACE_NAMES = ["CourierPrime", "CourierPrime-Bold", "CourierPrime-Italic", "CourierPrime-BoldItalic"];

// The features a text layout applies unasked: a face with none of them draws
// every character as its own glyph, and its glyphs can be looked up one by one.
const DEFAULT_FEATURES = new Set(["ccmp", "locl", "rlig", "mark", "mkmk", "calt", "clig", "liga", "rclt", "curs", "kern", "dist", "abvm", "blwm"]);
// Marks that composition may join with the character before them.
const COMBINING = /[\u0300-\u036f\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f]/;

/** One face of the document: its font, and its glyph codes by character. */
class FaceWriter {
  private readonly glyphs = new Map<number, string>();
  private readonly simple: boolean;
  private font: KitFont | null = null;

  constructor(
    private readonly kit: KitDocument,
    private readonly name: string,
  ) {
    this.simple = !(this.open().font.availableFeatures ?? []).some((feature) => DEFAULT_FEATURES.has(feature));
  }

  private open(): KitFont {
    if (this.font === null) {
      this.kit.font(this.name);
      this.font = this.kit._font;
    }
    return this.font;
  }

  /** Whether the text draws one glyph of one advance per character. */
  private plain(text: string): boolean {
    return this.simple && !COMBINING.test(text);
  }

  width(text: string, monospace: Measure): number {
    return this.plain(text) ? monospace(text, 0) : this.open().widthOfString(text, FONT_SIZE);
  }

  /** The text as glyph codes in hexadecimal, each glyph taken into the subset. */
  hex(text: string): string {
    const font = this.open();
    if (!this.plain(text)) return font.encode(text)[0].join("");
    let out = "";
    for (const character of text) {
      const code = character.codePointAt(0) as number;
      let glyph = this.glyphs.get(code);
      if (glyph === undefined) {
        glyph = font.encode(character)[0].join("");
        this.glyphs.set(code, glyph);
      }
      out += glyph;
    }
    return out;
  }

  /** Names the font on the page being written. */
  use(page: KitPage): string {
    const font = this.open();
    page.fonts[font.id] ??= font.ref();
    return font.id;
  }
}

/** Numbers as PDFKit writes them: at most six decimals. */
function num(n: number): string {
  return String(Math.round(n * 1e6) / 1e6);
}

const NAMED_COLORS: Readonly<Record<string, string>> = { black: "0 0 0", white: "1 1 1" };

/** A CSS colour as fill operands; none for a colour this writer does not read. */
function rgb(color: string): string | null {
  const named = NAMED_COLORS[color.toLowerCase()];
  if (named !== undefined) return named;
  let hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(color.trim())?.[1];
  if (hex === undefined) return null;
  if (hex.length === 3) hex = hex.replace(/./g, (c) => c + c);
  const value = parseInt(hex, 16);
  return [value >> 16, (value >> 8) & 0xff, value & 0xff].map((c) => num(c / 255)).join(" ");
}

export interface PdfWriter {
  /** The advance of a text as the faces draw it. */
  measure: Measure;
  /** The PDF file of the placed pages. */
  write(plan: PdfPlan): Promise<Uint8Array>;
}

/** A writer for one export, with the four faces ready to embed. */
export async function openPdfWriter(faces: CourierPrimeFaces): Promise<PdfWriter> {
  const PDFDocument = await loadKit();
  const kit = new PDFDocument({ autoFirstPage: false, compress: true, pdfVersion: "1.3" });
  FACE_KEYS.forEach((key, face) => kit.registerFont(FACE_NAMES[face], faces[key]));
  const writers: (FaceWriter | undefined)[] = [];
  const face = (index: Face): FaceWriter => (writers[index] ??= new FaceWriter(kit, FACE_NAMES[index]));
  const monospace: Measure = (text) => {
    let n = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c < 0xdc00 || c > 0xdfff) n++;
    }
    return monospaceWidth(n);
  };
  const measure: Measure = (text, index) => face(index).width(text, monospace);

  return {
    measure,
    write(plan) {
      const chunks: Uint8Array[] = [];
      const done = new Promise<Uint8Array>((resolve, reject) => {
        kit.on("data", (chunk) => chunks.push(chunk));
        kit.on("error", reject);
        kit.on("end", () => {
          let length = 0;
          for (const chunk of chunks) length += chunk.byteLength;
          const bytes = new Uint8Array(length);
          let offset = 0;
          for (const chunk of chunks) {
            bytes.set(chunk, offset);
            offset += chunk.byteLength;
          }
          resolve(bytes);
        });
      });
      if (plan.info.title !== undefined) kit.info.Title = plan.info.title;
      if (plan.info.author !== undefined) kit.info.Author = plan.info.author;
      const [width, height] = plan.paper;
      for (const page of plan.pages) {
        kit.addPage({ size: [width, height], margin: 0 });
        kit.page.write(pageContent(page, height, kit.page, face));
      }
      kit.end();
      return done;
    },
  };
}

/**
 * The drawing operators of one page. PDFKit's pages start turned so that y
 * runs down from the top edge: bands are drawn in that space, text in the
 * paper's own, whose y runs up from the bottom edge.
 */
function pageContent(page: PdfPlan["pages"][number], height: number, kitPage: KitPage, face: (index: Face) => FaceWriter): string {
  const out: string[] = [];
  const bands = (rects: typeof page.fills) => {
    let current = "";
    for (const rect of rects) {
      const color = rgb(rect.color);
      if (color === null) continue;
      if (color !== current) out.push(`${color} rg`);
      current = color;
      out.push(`${num(rect.x)} ${num(rect.y)} ${num(rect.width)} ${num(rect.height)} re f`);
    }
    if (current !== "") out.push("0 0 0 rg");
  };
  bands(page.fills);
  if (page.texts.length > 0) {
    out.push(`q 1 0 0 -1 0 ${num(height)} cm BT`);
    let font = "";
    let color = "0 0 0";
    for (const row of page.texts) {
      const baseline = num(height - (row.y + FONT_ASCENT));
      for (const item of row.items) {
        const writer = face(item.face);
        const id = writer.use(kitPage);
        if (id !== font) out.push(`/${id} ${FONT_SIZE} Tf`);
        font = id;
        const wanted = (item.color !== undefined ? rgb(item.color) : null) ?? "0 0 0";
        if (wanted !== color) out.push(`${wanted} rg`);
        color = wanted;
        out.push(`1 0 0 1 ${num(item.x)} ${baseline} Tm <${writer.hex(item.text)}> Tj`);
      }
    }
    out.push("ET Q");
  }
  bands(page.strokes);
  return out.join("\n");
}
