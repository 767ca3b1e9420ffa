// One printed page of the screenplay.
import { ElementNode, setDOMUnmanaged, type EditorConfig, type ElementDOMSlot, type LexicalNode, type NodeKey, type SerializedElementNode } from "lexical";
import type { SerializedPage } from "./editor-state-json";

/** The page number as shown: nothing on page 1, "2." on page 2. */
export function pageNumberText(number: number): string {
  return number === 1 ? "" : `${number}.`;
}

// Cues typed or imported with a typographic apostrophe, or in small letters,
// already carry the mark.
const HAS_CONTD = /CONT['\u2019]D/i;

/** The continuation header: the cue followed by " (CONT'D)" unless it has it. */
export function contdText(character: string): string {
  return HAS_CONTD.test(character) ? character : `${character} (CONT'D)`;
}

const LEADING_SPANS = ["pageNum", "contd", "more"];

function leadingSpan(className: string, text: string): HTMLSpanElement {
  const span = document.createElement("span");
  span.className = className;
  span.contentEditable = "false";
  span.textContent = text;
  setDOMUnmanaged(span);
  return span;
}

function isLeadingSpan(node: ChildNode | null): node is HTMLSpanElement {
  return node instanceof HTMLElement && node.tagName === "SPAN" && LEADING_SPANS.includes(node.className);
}

/** The last of the number, "contd" and "more" spans, which stand before the page's elements. */
function lastLeadingSpan(dom: HTMLElement): HTMLSpanElement | null {
  let last: HTMLSpanElement | null = null;
  for (let node = dom.firstChild; isLeadingSpan(node); node = node.nextSibling) last = node;
  return last;
}

export class PageNode extends ElementNode {
  __number: number;
  __lines: number;
  __splitTop: boolean;
  __splitBottom: boolean;
  __contdCharacter: string;

  static getType(): string {
    return "page";
  }

  static clone(node: PageNode): PageNode {
    return new PageNode(node.__number, node.__lines, node.__splitTop, node.__splitBottom, node.__contdCharacter, node.__key);
  }

  constructor(number = 1, lines = 0, splitTop = false, splitBottom = false, contdCharacter = "", key?: NodeKey) {
    super(key);
    this.__number = number;
    this.__lines = lines;
    this.__splitTop = splitTop;
    this.__splitBottom = splitBottom;
    this.__contdCharacter = contdCharacter;
  }

  // ---- display

  createDOM(_config: EditorConfig): HTMLElement {
    const dom = document.createElement("div");
    dom.className = "page";
    dom.append(leadingSpan("pageNum", pageNumberText(this.__number)));
    if (this.__splitTop) {
      dom.classList.add("splitTop");
      dom.append(leadingSpan("contd", contdText(this.__contdCharacter)));
    }
    if (this.__splitBottom) dom.append(leadingSpan("more", "(MORE)"));
    return dom;
  }

  updateDOM(prevNode: this, dom: HTMLElement, _config: EditorConfig): boolean {
    const spans = () => Array.from(dom.children).filter((child) => isLeadingSpan(child));
    let number = spans().find((span) => span.className === "pageNum");
    if (!number) {
      number = leadingSpan("pageNum", "");
      dom.prepend(number);
    }
    number.textContent = pageNumberText(this.__number);

    if (this.__splitTop) {
      dom.classList.add("splitTop");
      const contd = spans().find((span) => span.className === "contd");
      if (!contd) number.after(leadingSpan("contd", contdText(this.__contdCharacter)));
      else if (prevNode.__contdCharacter !== this.__contdCharacter) contd.textContent = contdText(this.__contdCharacter);
    } else {
      dom.classList.remove("splitTop");
      for (const span of spans()) if (span.className === "contd") span.remove();
    }

    if (this.__splitBottom) {
      if (!spans().some((span) => span.className === "more")) {
        lastLeadingSpan(dom)!.after(leadingSpan("more", "(MORE)"));
      }
    } else {
      for (const span of spans()) if (span.className === "more") span.remove();
    }
    return false;
  }

  // The page's elements follow its number, "contd" and "more" spans.
  getDOMSlot(element: HTMLElement): ElementDOMSlot<HTMLElement> {
    return super.getDOMSlot(element).withAfter(lastLeadingSpan(element));
  }

  // ---- JSON

  static importJSON(json: Record<string, unknown>): PageNode {
    return $createPageNode(
      Number.isInteger(json.number) ? (json.number as number) : 1,
      Number.isInteger(json.lines) ? (json.lines as number) : 0,
      typeof json.splitTop === "boolean" ? json.splitTop : false,
      typeof json.splitBottom === "boolean" ? json.splitBottom : false,
      typeof json.contdCharacter === "string" ? json.contdCharacter : "",
    );
  }

  exportJSON(): SerializedElementNode {
    const self = this.getLatest();
    return {
      children: [],
      direction: self.getDirection(),
      format: self.getFormatType(),
      indent: self.getIndent(),
      type: "page",
      version: 1,
      number: self.__number,
      lines: self.__lines,
      splitTop: self.__splitTop,
      splitBottom: self.__splitBottom,
      contdCharacter: self.__contdCharacter,
    } satisfies SerializedPage as unknown as SerializedElementNode;
  }

  /** A new page numbered one higher, with this page's direction, right after it. */
  insertNewAfter(): PageNode {
    const page = $createPageNode(this.getNumber() + 1);
    page.setDirection(this.getDirection());
    this.insertAfter(page);
    return page;
  }

  // ---- fields

  getNumber(): number {
    return this.getLatest().__number;
  }

  setNumber(number: number): this {
    const self = this.getWritable();
    self.__number = number;
    return self;
  }

  getLines(): number {
    return this.getLatest().__lines;
  }

  /** Writes only when the value differs, so an unchanged count does not mark the page. */
  setLines(lines: number): this {
    if (this.getLatest().__lines === lines) return this;
    const self = this.getWritable();
    self.__lines = lines;
    return self;
  }

  isSplitTop(): boolean {
    return this.getLatest().__splitTop;
  }

  isSplitBottom(): boolean {
    return this.getLatest().__splitBottom;
  }

  /** Sets the flag and the cue together: clearing the flag empties the cue. */
  splitTop(flag: boolean, character = ""): this {
    const self = this.getWritable();
    self.__splitTop = flag;
    self.__contdCharacter = character;
    return self;
  }

  splitBottom(flag: boolean): this {
    const self = this.getWritable();
    self.__splitBottom = flag;
    return self;
  }

  getContCharacter(): string {
    return this.getLatest().__contdCharacter;
  }
}

export function $createPageNode(number: number, lines = 0, splitTop = false, splitBottom = false, contdCharacter = ""): PageNode {
  return new PageNode(number, lines, splitTop, splitBottom, contdCharacter);
}

export function $isPageNode(node: LexicalNode | null | undefined): node is PageNode {
  return node instanceof PageNode;
}
