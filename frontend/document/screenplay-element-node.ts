// One screenplay element: a typed block of text runs and line breaks.
import {
  $isRangeSelection,
  ElementNode,
  type EditorConfig,
  type ElementFormatType,
  type LexicalNode,
  type NodeKey,
  type RangeSelection,
  type SerializedElementNode,
} from "lexical";
import { deepCopy, isPlainRecord } from "../records/deep";
import { readElementName, type ScreenplayElementName } from "../records/element-name";
import { DEFAULT_SCRIPT_SETTINGS } from "../records/script-settings";
import { elementDefaults } from "../records/theme-tables";
import { themeClassText } from "./editor-theme";
import { tabStep, typeAfterEnter } from "./element-rules";
import type { SerializedScreenplayElement } from "./editor-state-json";
import { $isPageNode } from "./page-node";

export interface NoteRecord {
  /** Milliseconds since 1970 at which the note was made, as decimal text. */
  id: string;
  text: string;
  edit?: boolean;
  delete?: boolean;
}

export interface ElementStyles {
  /** 1 = a blank line above the element. */
  topMargin: number;
  align?: string;
  marginLeft?: number;
  marginRight?: number;
  isSplit?: boolean;
  split?: "pre" | "post";
  /** A piece cut at a line break: the break stands between it and the piece before it. */
  breakBefore?: boolean;
  /** A scene heading's own number as the writer gave it ("1A", "I-1-A"); wins over the counted one. */
  sceneNumber?: string;
  /** Lyric lines: drawn and printed in italics, written back to Fountain with "~". */
  lyric?: boolean;
  [key: string]: unknown;
}

/** The class of lyric lines, drawn in italics. */
export const LYRIC_CLASS = "lyric";

const FORMATS: readonly ElementFormatType[] = ["", "left", "start", "center", "right", "end", "justify"];

export class ScreenplayElementNode extends ElementNode {
  __element: ScreenplayElementName;
  __lines: number;
  __notes: NoteRecord[];
  __styles: ElementStyles;
  /** Position in the follow list while Tab cycles; never stored. */
  __i: number;

  static getType(): string {
    return "screenplay_element";
  }

  // A copy starts with i = 0: the editor copies a node when an edit first
  // changes it, which is what ends a Tab cycle.
  static clone(node: ScreenplayElementNode): ScreenplayElementNode {
    return new ScreenplayElementNode(node.__element, node.__lines, node.__notes, node.__styles, node.__key);
  }

  constructor(element: ScreenplayElementName = "action", lines = 1, notes: NoteRecord[] = [], styles?: ElementStyles, key?: NodeKey) {
    super(key);
    this.__element = element;
    this.__lines = lines;
    this.__notes = notes;
    this.__styles = styles ?? { topMargin: elementDefaults(element).topMargin };
    this.__i = 0;
  }

  // ---- display

  createDOM(config: EditorConfig): HTMLElement {
    const dom = document.createElement("div");
    dom.className = themeClassText(config.theme, this.__element);
    if (this.__element === "custom") applyCustomStyles(dom, this.__styles);
    if (this.__styles.lyric === true) dom.classList.add(LYRIC_CLASS);
    return dom;
  }

  updateDOM(prevNode: this, dom: HTMLElement, config: EditorConfig): boolean {
    if (prevNode.__element !== this.__element) {
      dom.classList.remove(prevNode.__element);
      for (const name of themeClassText(config.theme, this.__element).split(" ")) {
        if (name) dom.classList.add(name);
      }
    }
    if (this.__element === "custom") applyCustomStyles(dom, this.__styles);
    else clearCustomStyles(dom);
    dom.classList.toggle(LYRIC_CLASS, this.__styles.lyric === true);
    return false;
  }

  // ---- JSON

  static importJSON(json: Record<string, unknown>): ScreenplayElementNode {
    const node = $createScreenplayElementNode(
      readElementName(json.element),
      Number.isInteger(json.lines) ? (json.lines as number) : 1,
      Array.isArray(json.notes) ? (json.notes.filter(isPlainRecord).map(deepCopy) as unknown as NoteRecord[]) : [],
      isPlainRecord(json.styles) ? (deepCopy(json.styles) as ElementStyles) : ({} as ElementStyles),
    );
    node.setFormat(FORMATS.includes(json.format as ElementFormatType) ? (json.format as ElementFormatType) : "");
    node.setIndent(Number.isInteger(json.indent) && (json.indent as number) >= 0 ? (json.indent as number) : 0);
    node.setDirection(json.direction === "ltr" || json.direction === "rtl" ? json.direction : null);
    return node;
  }

  exportJSON(): SerializedElementNode {
    const self = this.getLatest();
    return {
      children: [],
      direction: self.getDirection(),
      format: self.getFormatType(),
      indent: self.getIndent(),
      type: "screenplay_element",
      version: 1,
      element: self.__element,
      lines: self.__lines,
      notes: deepCopy(self.__notes),
      styles: deepCopy(self.__styles),
    } satisfies SerializedScreenplayElement as unknown as SerializedElementNode;
  }

  // ---- Enter

  insertNewAfter(selection: RangeSelection, restoreSelection = true): ScreenplayElementNode {
    const type = this.getElement();
    let newType = typeAfterEnter(type);
    // Enter at the very start leaves an empty element of the same type above.
    if ($isRangeSelection(selection) && selection.isCollapsed() && selection.anchor.offset === 0) {
      const first = this.getFirstChild();
      if (first !== null && selection.anchor.key === first.getKey()) newType = type;
    }
    const element = $createScreenplayElementNode(newType);
    this.insertAfter(element, restoreSelection);
    return element;
  }

  // ---- fields

  getElement(): ScreenplayElementName {
    return this.getLatest().__element;
  }

  setElement(type: ScreenplayElementName): this {
    const self = this.getWritable();
    const styles: ElementStyles = { ...self.__styles };
    self.__element = type;
    if (type === "custom") addCustomDefaults(styles);
    styles.topMargin = DEFAULT_SCRIPT_SETTINGS.elements[type].topMargin;
    if (styles.isSplit === true && type !== "dialogue") {
      styles.isSplit = false;
      delete styles.split;
    }
    self.__styles = styles;
    return self;
  }

  /** The Tab cycle (direction 1) or its step back (direction below 0). */
  toggleElement(direction = 1): this {
    const latest = this.getLatest();
    const previous = this.getPrevNode();
    const step = tabStep(latest.__element, previous ? previous.getElement() : null, latest.__i, direction);
    const self = this.setElement(step.type);
    self.__i = step.i;
    return self;
  }

  getLines(): number {
    return this.getLatest().__lines;
  }

  setLines(lines: number): this {
    const self = this.getWritable();
    self.__lines = lines;
    return self;
  }

  getStyles(): ElementStyles {
    return this.getLatest().__styles;
  }

  /**
   * Lays the given keys over the current styles. A text is the framework's
   * own inline CSS of an element and goes to the framework.
   */
  setStyle(partial: Partial<ElementStyles> | string): this {
    if (typeof partial === "string") return super.setStyle(partial);
    const self = this.getWritable();
    self.__styles = { ...self.__styles, ...partial } as ElementStyles;
    return self;
  }

  setStyles(styles: ElementStyles): this {
    const self = this.getWritable();
    self.__styles = styles;
    return self;
  }

  getMarginLines(): number {
    return this.getLatest().__styles.topMargin;
  }

  isSplit(): boolean {
    return this.getLatest().__styles.isSplit === true;
  }

  setIsSplit(flag: boolean): this {
    const self = this.getWritable();
    const styles: ElementStyles = { ...self.__styles, isSplit: flag };
    if (!flag) delete styles.split;
    self.__styles = styles;
    return self;
  }

  getI(): number {
    return this.getLatest().__i;
  }

  setI(i: number): this {
    const self = this.getWritable();
    self.__i = i;
    return self;
  }

  // ---- notes

  getNotes(): NoteRecord[] {
    return this.getLatest().__notes;
  }

  addNote(note: NoteRecord): this {
    return this.addNotes([note]);
  }

  /** Appends the notes in order, in one copy of the list however many they are. */
  addNotes(notes: readonly NoteRecord[]): this {
    const self = this.getWritable();
    if (notes.length > 0) self.__notes = self.__notes.concat(notes);
    return self;
  }

  /** Removes the first note with this id; a numeric id matches the same digits. */
  removeNote(id: string | number): this {
    const at = this.getNotes().findIndex((note) => String(note.id) === String(id));
    if (at < 0) return this;
    const self = this.getWritable();
    self.__notes = self.__notes.filter((_, index) => index !== at);
    return self;
  }

  updateNote(id: string | number, text: string): this {
    const at = this.getNotes().findIndex((note) => String(note.id) === String(id));
    if (at < 0) return this;
    const self = this.getWritable();
    self.__notes = self.__notes.map((note, index) => (index === at ? { ...note, text } : note));
    return self;
  }

  // ---- reading order across pages

  /** The next screenplay element, looking into the next page when this one ends. */
  getNextNode(): ScreenplayElementNode | null {
    const next = this.getNextSibling();
    if (next !== null) return $isScreenplayElementNode(next) ? next : null;
    const page = this.getParent();
    if (!$isPageNode(page)) return null;
    const nextPage = page.getNextSibling();
    if (!$isPageNode(nextPage)) return null;
    const first = nextPage.getFirstChild();
    return $isScreenplayElementNode(first) ? first : null;
  }

  /** The previous screenplay element, looking into the previous page at its start. */
  getPrevNode(): ScreenplayElementNode | null {
    const previous = this.getPreviousSibling();
    if (previous !== null) return $isScreenplayElementNode(previous) ? previous : null;
    const page = this.getParent();
    if (!$isPageNode(page)) return null;
    const previousPage = page.getPreviousSibling();
    if (!$isPageNode(previousPage)) return null;
    const last = previousPage.getLastChild();
    return $isScreenplayElementNode(last) ? last : null;
  }
}

function addCustomDefaults(styles: ElementStyles): void {
  if (styles.align === undefined) styles.align = "left";
  if (styles.marginLeft === undefined) styles.marginLeft = 0;
  if (styles.marginRight === undefined) styles.marginRight = 0;
}

function inches(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

function applyCustomStyles(dom: HTMLElement, styles: ElementStyles): void {
  dom.style.textAlign = String(styles.align ?? "left");
  dom.style.marginTop = styles.topMargin === 1 ? "1.0rem" : "0";
  dom.style.marginLeft = `calc(var(--base-inch) * var(--zoom-factor) * ${inches(styles.marginLeft)})`;
  dom.style.marginRight = `calc(var(--base-inch) * var(--zoom-factor) * ${inches(styles.marginRight)})`;
}

function clearCustomStyles(dom: HTMLElement): void {
  dom.style.textAlign = "";
  dom.style.marginTop = "";
  dom.style.marginLeft = "";
  dom.style.marginRight = "";
}

/**
 * A new element of the type. A `styles` record without `topMargin` gets the
 * type's default; a `custom` element gets align "left" and zero indents where
 * they are missing. The record becomes the node's own.
 */
export function $createScreenplayElementNode(
  element: ScreenplayElementName,
  lines = 1,
  notes: NoteRecord[] = [],
  styles: ElementStyles = {} as ElementStyles,
): ScreenplayElementNode {
  if (typeof styles.topMargin !== "number") styles.topMargin = elementDefaults(element).topMargin;
  if (element === "custom") addCustomDefaults(styles);
  return new ScreenplayElementNode(element, lines, notes, styles);
}

export function $isScreenplayElementNode(node: LexicalNode | null | undefined): node is ScreenplayElementNode {
  return node instanceof ScreenplayElementNode;
}

/** A new element of the type that takes over the node's children and place. */
export function replaceWithElement(node: ElementNode, type: ScreenplayElementName): ScreenplayElementNode {
  const element = $createScreenplayElementNode(type);
  node.replace(element, true);
  return element;
}
