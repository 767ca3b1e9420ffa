// Screenplay documents in their stored JSON form, for seeding scripts and
// for reading back what the application wrote.

export const run = (text: string, format = 0) => ({ detail: 0, format, mode: "normal", style: "", text, type: "text", version: 1 });

export interface ElementOptions {
  notes?: unknown[];
  lines?: number;
}

/** A screenplay element as the editor stores it; speech lines sit under their cue. */
export function element(type: string, text: string, { notes = [], lines = 1 }: ElementOptions = {}) {
  const topMargin = type === "dialogue" || type === "parenthetical" ? 0 : 1;
  return {
    children: [run(text)], direction: null, format: "", indent: 0, type: "screenplay_element", version: 1,
    element: type, lines, notes,
    styles: type === "custom" ? { topMargin, align: "left", marginLeft: 0, marginRight: 0 } : { topMargin },
  };
}

export const page = (...children: unknown[]) => ({
  children, direction: null, format: "", indent: 0, type: "page", version: 1, number: 1, lines: 0, splitTop: false, splitBottom: false, contdCharacter: "",
});

/** A whole document of one page; the page flow spreads it over as many as it needs. */
export const script = (...elements: unknown[]) => ({
  root: { children: [page(...elements)], direction: null, format: "", indent: 0, type: "root", version: 1 },
});

export const EMPTY_SCRIPT = { root: { children: [], direction: null, format: "", indent: 0, type: "root", version: 1 } };

interface StoredNode {
  type: string;
  element?: string;
  text?: string;
  children?: StoredNode[];
  screenplayElementsJSON?: StoredNode[];
}

const textOf = (node: StoredNode) => (node.children ?? []).map((child) => (child.type === "text" ? child.text : "\n")).join("");

/**
 * Every screenplay element of a stored document as [type, text], in document
 * order, those inside a dual dialogue included; a page break reads ["page_break", ""].
 */
export function elementsOf(document: { root: { children: unknown[] } }): [string, string][] {
  const out: [string, string][] = [];
  const visit = (node: StoredNode) => {
    if (node.type === "screenplay_element") out.push([node.element ?? "", textOf(node)]);
    else if (node.type === "dual_dialogue") (node.screenplayElementsJSON ?? []).forEach(visit);
    else if (node.type === "page_break") out.push(["page_break", ""]);
    else (node.children ?? []).forEach(visit);
  };
  (document.root.children as StoredNode[]).forEach(visit);
  return out;
}
