// Writing the document as a Final Draft file (.fdx): XML 1.0 in UTF-8, one
// paragraph per element. Page layout is left to the program that opens it.
import type { LexicalEditor } from "lexical";
import type { ScreenplayElementName } from "../records/element-name";
import type { ScriptSettings, TitlePage } from "../records/script-settings";
import { FDX_STYLES } from "./fdx-read";
import { FORMAT_BOLD, FORMAT_UNDERLINE } from "./fountain-emphasis";
import { $scriptBlocks, textOfChildren, type ScriptBlock, type ScriptChild, type ScriptParagraph } from "./script-paragraphs";

const TYPES: Readonly<Record<ScreenplayElementName, string>> = Object.freeze({
  scene: "Scene Heading",
  action: "Action",
  character: "Character",
  dialogue: "Dialogue",
  parenthetical: "Parenthetical",
  transition: "Transition",
  shot: "Shot",
  custom: "General",
  dual_dialogue: "Action",
  page_break: "Action",
});

const ALIGNMENTS: Readonly<Record<string, string>> = { left: "Left", center: "Center", right: "Right" };

/**
 * Text as XML character data: markup characters escaped, and characters
 * XML 1.0 cannot hold (controls other than tab, lone surrogates, U+FFFE and
 * U+FFFF) left out, so nothing typed can change the file's structure.
 */
export function xmlText(text: string): string {
  return text
    .replace(/[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

function styleOf(format: number): string {
  return FDX_STYLES.filter(([, bit]) => (format & bit) !== 0)
    .map(([word]) => word)
    .join("+");
}

/** Text elements of the runs; a line break goes into the run it ends. */
function textElements(children: readonly ScriptChild[]): string {
  const runs: { text: string; format: number }[] = [];
  for (const child of children) {
    const last = runs[runs.length - 1];
    if (child.type === "linebreak") {
      if (last !== undefined) last.text += "\n";
      else runs.push({ text: "\n", format: 0 });
    } else if (last !== undefined && last.format === child.format && !last.text.endsWith("\n")) {
      last.text += child.text;
    } else {
      runs.push({ text: child.text, format: child.format });
    }
  }
  if (runs.length === 0) return "<Text></Text>";
  return runs
    .map((run) => {
      const style = styleOf(run.format);
      return `<Text${style === "" ? "" : ` Style="${style}"`}>${xmlText(run.text)}</Text>`;
    })
    .join("");
}

function attribute(name: string, value: string | undefined): string {
  return value === undefined ? "" : ` ${name}="${xmlText(value)}"`;
}

/** Script notes, beside the content, each on the range of its paragraph's text. */
interface NoteAt {
  start: number;
  end: number;
  text: string;
}

function paragraphXml(paragraph: ScriptParagraph, newPage: boolean, notes: NoteAt[], position: { at: number }): string {
  const type = TYPES[paragraph.element];
  const number = paragraph.element === "scene" && typeof paragraph.styles.sceneNumber === "string" ? paragraph.styles.sceneNumber : undefined;
  const align = paragraph.element === "custom" ? (ALIGNMENTS[String(paragraph.styles.align)] ?? "Left") : undefined;
  const length = textOfChildren(paragraph.children).length;
  for (const note of paragraph.notes) notes.push({ start: position.at, end: position.at + length, text: note.text });
  position.at += length + 1;
  return (
    `<Paragraph${attribute("Alignment", align)}${attribute("Number", number)}${newPage ? ' StartsNewPage="Yes"' : ""} Type="${type}">` +
    `${textElements(paragraph.children)}</Paragraph>`
  );
}

function contentXml(blocks: readonly ScriptBlock[], notes: NoteAt[]): string[] {
  const out: string[] = [];
  const position = { at: 0 };
  let newPage = false;
  for (const block of blocks) {
    if (block.kind === "page_break") {
      // Two breaks in a row, or one at the end, need a paragraph to carry them.
      if (newPage) out.push(paragraphXml(emptyAction(), true, notes, position));
      newPage = true;
      continue;
    }
    if (block.kind === "paragraph") {
      out.push(paragraphXml(block.paragraph, newPage, notes, position));
    } else {
      const inner = block.paragraphs.map((paragraph) => paragraphXml(paragraph, false, notes, position)).join("");
      out.push(`<Paragraph${newPage ? ' StartsNewPage="Yes"' : ""}><DualDialogue>${inner}</DualDialogue></Paragraph>`);
    }
    newPage = false;
  }
  if (newPage) out.push(paragraphXml(emptyAction(), true, notes, position));
  return out;
}

const emptyAction = (): ScriptParagraph => ({ element: "action", children: [], notes: [], styles: { topMargin: 1 } });

function titleParagraph(align: string, text: string, style = ""): string {
  return `<Paragraph Alignment="${align}"><Text${style === "" ? "" : ` Style="${style}"`}>${xmlText(text)}</Text></Paragraph>`;
}

/** The title page as Final Draft lays one out: title, credit and author centred, the contact at a side. */
export function titlePageXml(page: TitlePage): string {
  const blank = titleParagraph("Center", "");
  const lines: string[] = [];
  for (let at = 0; at < 16; at++) lines.push(blank);
  lines.push(titleParagraph("Center", page.title, styleOf((page.boldTitle ? FORMAT_BOLD : 0) | (page.underlineTitle ? FORMAT_UNDERLINE : 0))));
  lines.push(blank, titleParagraph("Center", page.byText), blank, titleParagraph("Center", page.author));
  if (page.basedOn) {
    const source = page.basedAuthor === "" ? page.basedText : `${page.basedText} by ${page.basedAuthor}`;
    lines.push(blank, titleParagraph("Center", `Based on ${source}`));
  }
  const side = page.footerAlign === "right" ? "Right" : "Left";
  const contact: string[] = [];
  if (page.includeAddress) contact.push(page.address1, page.address2);
  if (page.includeEmail) contact.push(page.email);
  if (page.includePhone) contact.push(page.phone);
  const shown = contact.filter((line) => line !== "");
  if (shown.length > 0) {
    for (let at = 0; at < 12; at++) lines.push(blank);
    for (const line of shown) lines.push(titleParagraph(side, line));
  }
  return `<TitlePage><Content>${lines.join("")}</Content></TitlePage>`;
}

/** The Final Draft file of the document in the active editor state. */
export function $exportFdx(settings: ScriptSettings): string {
  const notes: NoteAt[] = [];
  const content = contentXml($scriptBlocks(), notes);
  const noteXml =
    notes.length === 0
      ? ""
      : `<ScriptNotes>${notes
          .map((note, at) => `<ScriptNote ID="${at + 1}" Range="${note.start},${note.end}">${note.text.split("\n").map((line) => `<Paragraph><Text>${xmlText(line)}</Text></Paragraph>`).join("")}</ScriptNote>`)
          .join("")}</ScriptNotes>`;
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n' +
    '<FinalDraft DocumentType="Script" Template="No" Version="5">\n' +
    `<Content>\n${content.join("\n")}\n</Content>\n` +
    `${noteXml}${titlePageXml(settings.titlePage)}\n` +
    "</FinalDraft>\n"
  );
}

export function exportFdx(editor: LexicalEditor, settings: ScriptSettings): string {
  return editor.read(() => $exportFdx(settings));
}
