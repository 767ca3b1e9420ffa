// Two speeches side by side, frozen inside one block.
import { DecoratorNode, type EditorConfig, type LexicalNode, type NodeKey, type SerializedLexicalNode } from "lexical";
import type { JSX } from "react";
import { deepCopy, isPlainRecord } from "../records/deep";
import { readElementName } from "../records/element-name";
import { themeClassText } from "./editor-theme";
import type { DisplayEntry, SerializedDualDialogue, SerializedScreenplayElement } from "./editor-state-json";
import { DualDialogueView } from "./dual-dialogue-view";

/** The block's plain text: each element's runs (a line break gives a newline), then one blank. */
export function buildText(elements: readonly unknown[]): string {
  let text = "";
  for (const element of elements) {
    if (!isPlainRecord(element)) continue;
    const children = Array.isArray(element.children) ? element.children : [];
    for (const child of children) {
      if (!isPlainRecord(child)) continue;
      if (child.type === "linebreak") text += "\n";
      else if (typeof child.text === "string") text += child.text;
    }
    text += " ";
  }
  return text;
}

export class DualDialogueNode extends DecoratorNode<JSX.Element> {
  __lines: number;
  __screenplayElements: DisplayEntry[];
  __screenplayElementsJSON: SerializedScreenplayElement[];
  __text: string;

  static getType(): string {
    return "dual_dialogue";
  }

  static clone(node: DualDialogueNode): DualDialogueNode {
    return new DualDialogueNode(node.__lines, node.__screenplayElements, node.__screenplayElementsJSON, node.__key);
  }

  constructor(lines = 5, screenplayElements: DisplayEntry[] = [], screenplayElementsJSON: SerializedScreenplayElement[] = [], key?: NodeKey) {
    super(key);
    this.__lines = lines;
    this.__screenplayElements = screenplayElements;
    this.__screenplayElementsJSON = screenplayElementsJSON;
    this.__text = buildText(screenplayElementsJSON);
  }

  createDOM(config: EditorConfig): HTMLElement {
    const dom = document.createElement("div");
    dom.className = themeClassText(config.theme, "dual_dialogue");
    return dom;
  }

  updateDOM(): boolean {
    return false;
  }

  decorate(): JSX.Element {
    const self = this.getLatest();
    return (
      <DualDialogueView
        nodeKey={self.getKey()}
        screenplayElements={self.__screenplayElements}
        screenplayElementsJSON={self.__screenplayElementsJSON}
      />
    );
  }

  isInline(): boolean {
    return false;
  }

  static importJSON(json: Record<string, unknown>): DualDialogueNode {
    const entries = Array.isArray(json.screenplayElements) ? json.screenplayElements.filter(isPlainRecord) : [];
    // A speech of an unknown type is kept as action, so that it unpacks later.
    const elements = (Array.isArray(json.screenplayElementsJSON) ? json.screenplayElementsJSON.filter(isPlainRecord) : []).map(
      (element) => ({ ...element, element: readElementName(element.element) }),
    );
    return $createDualDialogueNode(
      Number.isInteger(json.lines) ? (json.lines as number) : 5,
      entries.map((entry) => ({
        element: typeof entry.element === "string" ? entry.element : "",
        html: typeof entry.html === "string" ? entry.html : "",
      })),
      elements as unknown as SerializedScreenplayElement[],
    );
  }

  // Blocks are stored without `version`.
  exportJSON(): SerializedLexicalNode {
    const self = this.getLatest();
    return {
      type: "dual_dialogue",
      lines: self.__lines,
      screenplayElements: deepCopy(self.__screenplayElements),
      screenplayElementsJSON: deepCopy(self.__screenplayElementsJSON),
    } satisfies SerializedDualDialogue as unknown as SerializedLexicalNode;
  }

  buildText(elements: readonly unknown[]): string {
    return buildText(elements);
  }

  getTextContent(): string {
    return this.getLatest().__text;
  }

  getLines(): number {
    return this.getLatest().__lines;
  }

  /** Stores n + 1: the blank line above the block counts too. */
  setLines(lines: number): this {
    const self = this.getWritable();
    self.__lines = lines + 1;
    return self;
  }

  /** Puts other speeches in the block: a piece of a block cut at a page end. */
  setEntries(screenplayElements: DisplayEntry[], screenplayElementsJSON: SerializedScreenplayElement[], lines: number): this {
    const self = this.getWritable();
    self.__screenplayElements = screenplayElements;
    self.__screenplayElementsJSON = screenplayElementsJSON;
    self.__text = buildText(screenplayElementsJSON);
    self.__lines = lines;
    return self;
  }

  getMarginLines(): number {
    return 1;
  }

  getElement(): "dual_dialogue" {
    return "dual_dialogue";
  }

  getScreenplayElements(): DisplayEntry[] {
    return this.getLatest().__screenplayElements;
  }

  getScreenplayElementsJSON(): SerializedScreenplayElement[] {
    return this.getLatest().__screenplayElementsJSON;
  }
}

export function $createDualDialogueNode(
  lines = 5,
  screenplayElements: DisplayEntry[] = [],
  screenplayElementsJSON: SerializedScreenplayElement[] = [],
): DualDialogueNode {
  return new DualDialogueNode(lines, screenplayElements, screenplayElementsJSON);
}

export function $isDualDialogueNode(node: LexicalNode | null | undefined): node is DualDialogueNode {
  return node instanceof DualDialogueNode;
}
