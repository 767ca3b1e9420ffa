// Writing placed pages as a PDF file through PDFKit: its document, pages,
// objects and font embedding (Courier Prime, subset to the glyphs the script
// uses). The page contents are written here as plain drawing operators,
// straight into bytes.
import type { CourierPrimeFaces } from "./pdf-fonts";
import { FONT_ASCENT, FONT_SIZE, monospaceWidth } from "./pdf-styles";
import type { Face, Measure, PdfPage, PdfPlan } from "./pdf-document";

/** The parts of a PDFKit document, its pages and its embedded fonts this writer uses. */
interface KitFont {
  id: string;
  ref(): unknown;
  encode(text: string): [string[], unknown[]];
  scale: number;
  subset: { includeGlyph(id: number): number };
  widths: number[];
  unicode: number[][];
  font: {
    availableFeatures?: string[];
    layout(text: string): { glyphs: { id: number; advanceWidth: number; codePoints: number[] }[]; positions: { xAdvance: number }[] };
  };
}
interface KitStream {
  buffer: Uint8Array[];
  uncompressedLength: number;
  data: { Length?: number };
}
interface KitPage {
  fonts: Record<string, unknown>;
  content: KitStream;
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
    loading = import("./pdf-kit").then((module) => module.default as unknown as KitConstructor);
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
/** Marks that composition may join with the character before them. */
function isCombining(code: number): boolean {
  return (
    (code >= 0x300 && code <= 0x36f) || (code >= 0x1ab0 && code <= 0x1aff) || (code >= 0x1dc0 && code <= 0x1dff) || (code >= 0x20d0 && code <= 0x20ff) || (code >= 0xfe20 && code <= 0xfe2f)
  );
}

/** Characters in a text (a pair of surrogates is one), or -1 when one of them is a combining mark. */
function plainCount(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x300) n++;
    else if (isCombining(code)) return -1;
    else if (code < 0xdc00 || code > 0xdfff) n++;
  }
  return n;
}

/** Bytes of a page's content, written in place. */
class Bytes {
  buffer = new Uint8Array(1 << 16);
  length = 0;

  private room(n: number): void {
    if (this.length + n <= this.buffer.length) return;
    let size = this.buffer.length * 2;
    while (size < this.length + n) size *= 2;
    const grown = new Uint8Array(size);
    grown.set(this.buffer.subarray(0, this.length));
    this.buffer = grown;
  }

  ascii(text: string): void {
    this.room(text.length);
    const { buffer } = this;
    let at = this.length;
    for (let i = 0; i < text.length; i++) buffer[at++] = text.charCodeAt(i);
    this.length = at;
  }

  /** Two-byte glyph codes as a literal string, the bytes the syntax reserves escaped. */
  glyphs(codes: readonly number[]): void {
    this.room(codes.length * 4 + 2);
    this.buffer[this.length++] = 0x28;
    for (const code of codes) {
      this.byte(code >> 8);
      this.byte(code & 0xff);
    }
    this.buffer[this.length++] = 0x29;
  }

  private byte(byte: number): void {
    const { buffer } = this;
    if (byte === 0x28 || byte === 0x29 || byte === 0x5c) {
      buffer[this.length++] = 0x5c;
      buffer[this.length++] = byte;
    } else if (byte === 0x0a || byte === 0x0d) {
      buffer[this.length++] = 0x5c;
      buffer[this.length++] = byte === 0x0a ? 0x6e : 0x72;
    } else {
      buffer[this.length++] = byte;
    }
  }

  take(): Uint8Array {
    const bytes = this.buffer.slice(0, this.length);
    this.length = 0;
    return bytes;
  }
}

/** Characters below this are looked up in a table. */
const COMMON = 0x3000;

// Whether a face's glyphs can be looked up one by one, by its file: reading
// the face's layout features takes longer than a page.
const simpleFaces = new WeakMap<object, boolean>();

/** A word as the face's layout set it: its glyphs and its advance. */
interface ShapedWord {
  glyphs: { id: number; advanceWidth: number; codePoints: number[] }[];
  advance: number;
}
// Words of the faces that join or compose characters, set once per face file:
// setting a word is the slow part of writing it.
const shapedWords = new WeakMap<object, Map<string, ShapedWord>>();

/** One face of the document: its font, and its glyph codes by character. */
class FaceWriter {
  // Glyph codes plus one by character for the scripts' common characters
  // (0: not looked up yet), and for the others.
  private readonly table = new Uint16Array(COMMON);
  private readonly others = new Map<number, number>();
  private readonly simple: boolean;
  private readonly words: Map<string, ShapedWord>;
  readonly font: KitFont;

  constructor(kit: KitDocument, name: string, file: Uint8Array) {
    kit.font(name);
    this.font = kit._font;
    let simple = simpleFaces.get(file);
    if (simple === undefined) {
      simple = !(this.font.font.availableFeatures ?? []).some((feature) => DEFAULT_FEATURES.has(feature));
      simpleFaces.set(file, simple);
    }
    this.simple = simple;
    let words = shapedWords.get(file);
    if (words === undefined) shapedWords.set(file, (words = new Map()));
    this.words = words;
  }

  /**
   * The words of a text as the layout sets them, cut after every space and
   * tab, as PDFKit cuts them, so that ligatures and widths are the same.
   */
  private shaped(text: string): ShapedWord[] {
    const out: ShapedWord[] = [];
    let last = 0;
    for (let i = 0; i <= text.length; i++) {
      const c = text[i];
      if (i < text.length && c !== " " && c !== "\t") continue;
      if (i === text.length && last >= i) break;
      const word = text.slice(last, i + 1);
      last = i + 1;
      let shaped = this.words.get(word);
      if (shaped === undefined) {
        const run = this.font.font.layout(word);
        let advance = 0;
        for (const position of run.positions) advance += position.xAdvance * this.font.scale;
        shaped = { glyphs: run.glyphs.map(({ id, advanceWidth, codePoints }) => ({ id, advanceWidth, codePoints })), advance };
        this.words.set(word, shaped);
      }
      out.push(shaped);
    }
    return out;
  }

  /** Whether the text draws one glyph of one advance per character. */
  private plain(text: string): boolean {
    return this.simple && plainCount(text) >= 0;
  }

  width(text: string): number {
    const n = this.simple ? plainCount(text) : -1;
    if (n >= 0) return monospaceWidth(n);
    let advance = 0;
    for (const word of this.shaped(text)) advance += word.advance;
    return advance * (FONT_SIZE / 1000);
  }

  private lookUp(code: number): number {
    const glyph = parseInt(this.font.encode(String.fromCodePoint(code))[0].join(""), 16);
    if (code < COMMON) this.table[code] = glyph + 1;
    else this.others.set(code, glyph);
    return glyph;
  }

  /** The text's glyph codes, each glyph taken into the subset. */
  codes(text: string, out: number[]): number[] {
    out.length = 0;
    if (!this.plain(text)) {
      const { font } = this;
      for (const word of this.shaped(text)) {
        for (const glyph of word.glyphs) {
          const code = font.subset.includeGlyph(glyph.id);
          font.widths[code] ??= glyph.advanceWidth * font.scale;
          font.unicode[code] ??= glyph.codePoints;
          out.push(code);
        }
      }
      return out;
    }
    const { table } = this;
    for (let i = 0; i < text.length; i++) {
      let code = text.charCodeAt(i);
      if (code < COMMON && table[code] !== 0) {
        out.push(table[code] - 1);
        continue;
      }
      // A character beyond the first plane is two in the text.
      if (code >= 0xd800 && code < 0xdc00 && i + 1 < text.length) code = text.codePointAt(i++) as number;
      out.push(code < COMMON ? this.lookUp(code) : (this.others.get(code) ?? this.lookUp(code)));
    }
    return out;
  }

  /** Names the font on the page being written. */
  use(page: KitPage): string {
    page.fonts[this.font.id] ??= this.font.ref();
    return this.font.id;
  }
}

// Positions repeat from line to line and page to page: each is written out once.
const numbers = new Map<number, string>();

/** Numbers as PDFKit writes them: at most six decimals. */
function num(n: number): string {
  let text = numbers.get(n);
  if (text === undefined) {
    if (numbers.size > 50_000) numbers.clear();
    numbers.set(n, (text = String(Math.round(n * 1e6) / 1e6)));
  }
  return text;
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
  // The regular face stands in as the document's first font: the page's build
  // of PDFKit carries no standard fonts.
  const kit = new PDFDocument({ autoFirstPage: false, compress: true, pdfVersion: "1.3", font: faces.normal });
  FACE_KEYS.forEach((key, face) => kit.registerFont(FACE_NAMES[face], faces[key]));
  const writers: (FaceWriter | undefined)[] = [];
  const face = (index: Face): FaceWriter => (writers[index] ??= new FaceWriter(kit, FACE_NAMES[index], faces[FACE_KEYS[index]]));
  const measure: Measure = (text, index) => face(index).width(text);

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
      const bytes = new Bytes();
      for (const page of plan.pages) {
        kit.addPage({ size: [width, height], margin: 0 });
        writeContent(page, height, kit.page, face, bytes);
        // The page's stream holds these operators alone; PDFKit compresses it.
        const stream = kit.page.content;
        const raw = bytes.take();
        stream.buffer = [raw];
        stream.uncompressedLength = raw.length;
        stream.data.Length = raw.length;
      }
      kit.end();
      return done;
    },
  };
}

/**
 * The drawing operators of one page. Bands are drawn with y running down
 * from the paper's top edge, text in the paper's own space, whose y runs up
 * from the bottom edge.
 */
function writeContent(page: PdfPage, height: number, kitPage: KitPage, face: (index: Face) => FaceWriter, out: Bytes): void {
  const paperHeight = num(height);
  out.ascii(`1 0 0 -1 0 ${paperHeight} cm\n`);
  const bands = (rects: PdfPage["fills"]) => {
    let current = "";
    for (const rect of rects) {
      const color = rgb(rect.color);
      if (color === null) continue;
      if (color !== current) out.ascii(`${color} rg\n`);
      current = color;
      out.ascii(`${num(rect.x)} ${num(rect.y)} ${num(rect.width)} ${num(rect.height)} re f\n`);
    }
    if (current !== "") out.ascii("0 0 0 rg\n");
  };
  bands(page.fills);
  if (page.texts.length > 0) {
    out.ascii(`q 1 0 0 -1 0 ${paperHeight} cm BT\n`);
    let font = "";
    let color = "0 0 0";
    const codes: number[] = [];

    for (const row of page.texts) {
      const baseline = ` ${num(height - row.y - FONT_ASCENT)} Tm `;
      for (const item of row.items) {
        const writer = face(item.face);
        const id = writer.use(kitPage);
        if (id !== font) out.ascii(`/${id} ${FONT_SIZE} Tf\n`);
        font = id;
        const wanted = (item.color !== undefined ? rgb(item.color) : null) ?? "0 0 0";
        if (wanted !== color) out.ascii(`${wanted} rg\n`);
        color = wanted;
        out.ascii("1 0 0 1 ");
        out.ascii(num(item.x));
        out.ascii(baseline);
        out.glyphs(writer.codes(item.text, codes));
        out.ascii(" Tj\n");
      }
    }
    out.ascii("ET Q\n");
  }
  bands(page.strokes);
}
