import { $createTextNode, $getRoot, $isTextNode, type LexicalEditor } from "lexical";
import { describe, expect, it } from "vitest";
import { $createScreenplayElementNode, $isScreenplayElementNode } from "../../document";
import { $element, $page, newTestEditor, read, update } from "../../document/test-editor";
import { $findHits, $replaceAll, $replaceHit, EMPTY_SEARCH, hitToMark, positionsOf, upperInPlace, type SearchState } from "./find-replace";

function editorWith(...texts: string[]): LexicalEditor {
  const editor = newTestEditor();
  update(editor, () => $getRoot().append($page(1, ...texts.map((text) => ["action", text] as ["action", string]))));
  return editor;
}

const texts = (editor: LexicalEditor) => read(editor, () => $getRoot().getAllTextNodes().map((run) => run.getTextContent()).join("|"));
// A search never writes a mark into the text.
const stored = (editor: LexicalEditor) => JSON.stringify(editor.getEditorState().toJSON());

describe("finding", () => {
  it("finds overlapping hits, literally and without regard to case", () => {
    expect(positionsOf("AAA", "AA")).toEqual([0, 1]);
    expect(positionsOf("(V.O.) A.B", "(V.O.)")).toEqual([0]);
    expect(positionsOf("A.B AXB", ".")).toEqual([1]);
    const editor = editorWith("aaa", "Bye. Aa!");
    const hits = read(editor, () => $findHits("AA"));
    expect(hits.map((hit) => hit.index)).toEqual([0, 1, 5]);
  });

  it("keeps positions where a capital is longer than its letter", () => {
    expect(upperInPlace("Straße kit")).toBe("STRAßE KIT");
    const editor = editorWith("Straße kit");
    const [hit] = read(editor, () => $findHits("KIT"));
    expect(read(editor, () => $getRoot().getTextContent().slice(hit.index, hit.index + 3))).toBe("kit");
  });

  it("lists elements in the order they were made: a newer element comes last wherever it stands", () => {
    const editor = editorWith("one cat", "two cat");
    update(editor, () => {
      const newest = $createScreenplayElementNode("action").append($createTextNode("zero cat"));
      $getRoot().getFirstDescendant()!.getParentOrThrow().insertBefore(newest);
    });
    const order = read(editor, () => $findHits("CAT").map((hit) => $getRoot().getAllTextNodes().find((run) => run.getParent()!.getKey() === hit.key)!.getTextContent()));
    expect(order).toEqual(["one cat", "two cat", "zero cat"]);
  });

  it.each<[string, SearchState, string, number, "next" | "prev", boolean, number]>([
    ["a new term, next", EMPTY_SEARCH, "AA", 2, "next", false, 1],
    ["a new term, previous", EMPTY_SEARCH, "AA", 2, "prev", false, 1],
    ["the same term, next", { term: "AA", current: 1, total: 2 }, "AA", 2, "next", false, 2],
    ["next after the last", { term: "AA", current: 2, total: 2 }, "AA", 2, "next", false, 1],
    ["previous on the first", { term: "AA", current: 1, total: 2 }, "AA", 2, "prev", false, 2],
    ["staying after a replacement", { term: "A", current: 3, total: 5 }, "A", 4, "next", true, 3],
    ["staying when the last was replaced", { term: "A", current: 5, total: 5 }, "A", 4, "next", true, 1],
    ["the same term after replace all", { term: "A", current: 0, total: 0 }, "A", 4, "next", false, 1],
  ])("%s marks hit %#", (_name, state, term, total, direction, stay, expected) => {
    expect(hitToMark(state, term, total, direction, stay)).toBe(expected);
  });
});

describe("marking and replacing", () => {
  it("replaces a hit keeping its formats, and not once it was edited", () => {
    const editor = editorWith("A cat. A cat.");
    const hits = read(editor, () => $findHits("CAT"));
    update(editor, () => expect($replaceHit(hits[1], "CAT", "dog")).toBe(true));
    expect(texts(editor)).toBe("A cat. A dog.");

    update(editor, () => {
      const run = $getRoot().getAllTextNodes()[0];
      run.setTextContent("A cow. A dog.");
    });
    update(editor, () => expect($replaceHit(hits[0], "CAT", "dog")).toBe(false));
    update(editor, () => expect($replaceHit(null, "CAT", "dog")).toBe(false));
    expect(read(editor, () => $getRoot().getTextContent())).toBe("A cow. A dog.");
    expect(stored(editor)).not.toMatch(/"format":16/);
  });

  it.each([
    ["a longer replacement", "cat and cat, cat", "CAT", "tiger", "tiger and tiger, tiger", 3],
    ["a shorter replacement", "cat and cat, cat", "CAT", "ox", "ox and ox, ox", 3],
    ["an empty replacement", "a cat, a cat", "CAT", "", "a , a ", 2],
    ["overlapping hits", "aaaa baa", "AA", "x", "xx bx", 3],
    ["a replacement holding the term", "cat cat", "CAT", "cats", "cats cats", 2],
  ])("replaces all with %s, keeping the text between hits", (_name, text, term, replacement, after, count) => {
    const editor = editorWith(text, "no hit here");
    const hits = read(editor, () => $findHits(term));
    let replaced = 0;
    update(editor, () => {
      replaced = $replaceAll(hits, term.length, replacement);
    });
    expect(replaced).toBe(count);
    const elements = read(editor, () => $getRoot().getAllTextNodes().map((run) => run.getParent()).filter($isScreenplayElementNode).map((e) => e.getTextContent()));
    expect([...new Set(elements)]).toEqual([after, "no hit here"]);
    expect(stored(editor)).not.toMatch(/"format":(16|17)\b/);
  });

  it("keeps a run's own format for its replacement", () => {
    const editor = newTestEditor();
    update(editor, () => {
      const element = $element("action", "");
      element.append($createTextNode("big").toggleFormat("bold"), $createTextNode(" and big"));
      $getRoot().append($page(1).append(element));
    });
    const hits = read(editor, () => $findHits("BIG"));
    update(editor, () => void $replaceAll(hits, 3, "small"));
    const runs = read(editor, () => $getRoot().getAllTextNodes().filter($isTextNode).map((run) => [run.getTextContent(), run.hasFormat("bold")]));
    expect(runs).toEqual([["small", true], [" and small", false]]);
  });
});
