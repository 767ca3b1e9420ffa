// Reading Fountain lines into the open document after an insertion node.
import { $createLineBreakNode, $getNodeByKey, type LexicalNode, type NodeKey } from "lexical";
import { appendAll } from "../document/children";
import { $createPageBreakNode } from "../document/page-break-node";
import { $replaceRunWithDualDialogue, isDualDialogueRun } from "../document/dual-dialogue";
import { $createScreenplayElementNode, $isScreenplayElementNode, type ScreenplayElementNode } from "../document/screenplay-element-node";
import { classifyFountainLine, isBlankLine } from "./fountain-classify";
import { parseEmphasis } from "./fountain-emphasis";

/** The lines of a Fountain text: CRLF, CR (older Mac editors) and LF all end a line. */
export function fountainLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}

// The keys writers put on a title page. Any other first line with a colon
// ("INT. KITCHEN - 6:00 AM", "FADE IN:") belongs to the script.
const TITLE_PAGE_KEY = /^\s*(title|credit|author|authors|source|draft date|date|contact|contact info|copyright|notes|revision|episode|series|format|wga)\s*:/i;

/** The lines that remain after the file's title page block is dropped. */
export function withoutTitlePage(lines: readonly string[]): string[] {
  if (!TITLE_PAGE_KEY.test(lines[0] ?? "")) return [...lines];
  const blank = lines.findIndex(isBlankLine);
  return blank < 0 ? [] : lines.slice(blank);
}

/** The node a run of speech elements around a "^" cue would form, oldest first. */
function dualDialogueRun(cue: ScreenplayElementNode): ScreenplayElementNode[] {
  const before: ScreenplayElementNode[] = [];
  for (let node = cue.getPrevNode(); node !== null; node = node.getPrevNode()) {
    const type = node.getElement();
    if (type !== "character" && type !== "dialogue" && type !== "parenthetical") break;
    before.unshift(node);
    if (type === "character") break;
  }
  const after: ScreenplayElementNode[] = [];
  for (let node = cue.getNextNode(); node !== null; node = node.getNextNode()) {
    const type = node.getElement();
    if (type !== "dialogue" && type !== "parenthetical") break;
    after.push(node);
  }
  return [...before, cue, ...after];
}

function $assembleDualDialogues(cues: readonly ScreenplayElementNode[]): void {
  try {
    for (const cue of cues) {
      if (!cue.isAttached()) continue;
      const run = dualDialogueRun(cue);
      if (isDualDialogueRun(run)) $replaceRunWithDualDialogue(run);
    }
  } catch (error) {
    console.error("Error generating dual dialogue node(s)", error);
  }
}

/**
 * Inserts the elements of Fountain lines after the insertion node. Runs
 * inside an editor update; a missing insertion node fails that update.
 */
export function importFountain(lines: readonly string[], insertionKey: NodeKey): void {
  const insertion = $getNodeByKey(insertionKey);
  if (insertion === null) throw new Error(`insertion node ${insertionKey} not found`);
  if (insertion.getParent() === null) throw new Error(`insertion node ${insertionKey} has no parent`);

  const source = withoutTitlePage([...lines, ""]);
  const created: LexicalNode[] = [];
  const dualCues: ScreenplayElementNode[] = [];
  let prevBlank = false;
  let prevType = "";
  for (let at = 0; at < source.length; at++) {
    const line = source[at];
    if (isBlankLine(line)) {
      prevBlank = true;
      prevType = "";
      continue;
    }
    const nextBlank = at + 1 < source.length && isBlankLine(source[at + 1]);
    const result = classifyFountainLine(line, prevBlank, nextBlank, prevType);
    const previous = created[created.length - 1];
    if (result.type === "dialogue" && prevType === "dialogue" && $isScreenplayElementNode(previous)) {
      // The next line of a speech: the same speech, on a new line.
      appendAll(previous, [$createLineBreakNode(), ...parseEmphasis(result.text)]);
    } else if (result.type === "page_break") {
      created.push($createPageBreakNode());
    } else {
      const element = $createScreenplayElementNode(result.type);
      let text = result.text;
      if (result.type === "character" && text.endsWith("^")) {
        // The space before "^" is markup too; export writes it again.
        text = text.slice(0, text.indexOf("^")).trimEnd();
        dualCues.push(element);
      }
      appendAll(element, parseEmphasis(text));
      if (result.styles.align !== undefined) element.setStyle({ align: result.styles.align });
      created.push(element);
    }
    prevBlank = false;
    prevType = result.type;
  }

  let last: LexicalNode = insertion;
  for (const node of created) {
    last.insertAfter(node);
    last = node;
  }
  $assembleDualDialogues(dualCues);
  if (created.length > 0 && insertion.isAttached() && insertion.getTextContent() === "") insertion.remove();
}
