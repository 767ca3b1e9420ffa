// A forced page break: everything after it begins a new page.
import { DecoratorNode, type EditorConfig, type LexicalNode, type NodeKey, type SerializedLexicalNode } from "lexical";
import type { JSX } from "react";
import { useBlockSelection } from "./block-selection";
import { themeClassText } from "./editor-theme";
import type { SerializedPageBreak } from "./editor-state-json";

export function PageBreakView({ nodeKey }: { nodeKey: NodeKey }): JSX.Element | null {
  useBlockSelection(nodeKey);
  return null;
}

export class PageBreakNode extends DecoratorNode<JSX.Element> {
  __lines: number;

  static getType(): string {
    return "page_break";
  }

  static clone(node: PageBreakNode): PageBreakNode {
    return new PageBreakNode(node.__lines, node.__key);
  }

  constructor(lines = 2, key?: NodeKey) {
    super(key);
    this.__lines = lines;
  }

  createDOM(config: EditorConfig): HTMLElement {
    const dom = document.createElement("div");
    dom.className = themeClassText(config.theme, "page_break");
    return dom;
  }

  updateDOM(): boolean {
    return false;
  }

  decorate(): JSX.Element {
    return <PageBreakView nodeKey={this.getKey()} />;
  }

  isInline(): boolean {
    return false;
  }

  static importJSON(json: Record<string, unknown>): PageBreakNode {
    return $createPageBreakNode(Number.isInteger(json.lines) ? (json.lines as number) : 2);
  }

  // Blocks are stored without `version`.
  exportJSON(): SerializedLexicalNode {
    return { type: "page_break", lines: this.getLatest().__lines } satisfies SerializedPageBreak as unknown as SerializedLexicalNode;
  }

  getLines(): number {
    return this.getLatest().__lines;
  }

  /** Stores n + 1: the blank line above the break counts too. */
  setLines(lines: number): this {
    const self = this.getWritable();
    self.__lines = lines + 1;
    return self;
  }

  getMarginLines(): number {
    return 1;
  }

  getElement(): "page_break" {
    return "page_break";
  }
}

export function $createPageBreakNode(lines = 2): PageBreakNode {
  return new PageBreakNode(lines);
}

export function $isPageBreakNode(node: LexicalNode | null | undefined): node is PageBreakNode {
  return node instanceof PageBreakNode;
}
