import { createHeadlessEditor } from "@lexical/headless";
import { $createLineBreakNode, $createTextNode, type LexicalNode } from "lexical";
import { describe, expect, test } from "vitest";
import {
  canSplitSpeech,
  countElementLines,
  findSpeechSplitPoint,
  lineStarts,
  printedLineStarts,
  type MeasuredElement,
  type MeasureElements,
  type MeasurePages,
} from "./line-measure";

const PAGES: MeasurePages = { size: "letter", marginLeft: 1.5, marginRight: 1, linesPerPage: 54 };

function widths(w: number): MeasureElements {
  return { scene: { charPerLine: w }, action: { charPerLine: w }, dialogue: { charPerLine: w }, custom: { charPerLine: 3 } };
}

/** Children: a string is a text run, null a line break. */
type Kids = (string | null)[];

class TestElement implements MeasuredElement {
  lines = 1;
  constructor(
    private type: string,
    private kids: LexicalNode[],
    private margin: number,
    private styles: { marginLeft?: number; marginRight?: number } = {},
  ) {}
  getElement() { return this.type; }
  getChildren() { return this.kids; }
  getMarginLines() { return this.margin; }
  getStyles() { return this.styles; }
  getLines() { return this.lines; }
  setLines(n: number) { this.lines = n; }
}

function inEditor<T>(fn: () => T): T {
  const editor = createHeadlessEditor({ nodes: [], onError: (e) => { throw e; } });
  let out: T | undefined;
  editor.update(() => { out = fn(); }, { discrete: true });
  return out as T;
}

function element(type: string, kids: Kids, margin = 0, styles = {}): TestElement {
  const nodes = kids.map((k) => (k === null ? $createLineBreakNode() : $createTextNode(k)));
  return new TestElement(type, nodes, margin, styles);
}

function counted(type: string, kids: Kids, margin: number, elements: MeasureElements, pages = PAGES): number {
  return inEditor(() => {
    const el = element(type, kids, margin);
    countElementLines(el, pages, elements);
    return el.lines;
  });
}

describe("countElementLines", () => {
  const letters = (n: number) => "abcdefghijklmnopqrstuvwxyz".repeat(300).slice(0, n);
  test.each<[string, Kids, number]>([
    ["no children", [], 1],
    ["one empty text run", [""], 1],
    ["10 letters", [letters(10)], 1],
    ["11 letters", [letters(11)], 2],
    ["12 letters", [letters(12)], 2],
    ["two runs of 5 letters", ["abcde", "fghij"], 1],
    ["two runs of 5 and 6 letters", ["abcde", "fghijk"], 2],
    ["4 letters, space, 8 letters", ["abcd efghijkl"], 2],
    ["10 letters, space, 3 letters", ["abcdefghij klm"], 2],
    ["3 letters, hyphen, 9 letters", ["abc-defghijkl"], 2],
    ["full stop without a following space", ["abcdef.ghijkl"], 2],
    ["comma and question mark", ["abcd, efgh? ij."], 2],
    ["a single line break", [null], 2],
    ["3 letters, line break, 3 letters", ["abc", null, "def"], 2],
    ["one run: 10 letters, space, 10 letters", ["abcdefghij abcdefghij"], 2],
    ["second run opens with a space", ["abcdefghij", " abcdefghij"], 3],
    ["trailing line break opens an empty line", ["abc", null], 2],
  ])("W = 10: %s", (_name, kids, lines) => {
    expect(counted("action", kids, 0, widths(10))).toBe(lines);
  });

  test("margin line is added; an empty dialogue holds one line", () => {
    expect(counted("action", [], 1, widths(60))).toBe(2);
    expect(counted("dialogue", [], 0, widths(35))).toBe(1);
  });

  test("long unbroken text is capped at the page", () => {
    expect(counted("action", [letters(200)], 1, widths(60))).toBe(5);
    expect(counted("action", [letters(6000)], 1, widths(60))).toBe(54);
  });

  test("W of 0 never fills a line; a negative W acts as 1", () => {
    expect(counted("action", [letters(500), null, "ab"], 0, widths(0))).toBe(2);
    expect(counted("action", ["abcd"], 0, widths(-3))).toBe(4);
  });

  test("custom width comes from the page and the element's own indents", () => {
    const lines = (styles: object, size = "letter") =>
      inEditor(() => {
        const el = element("custom", [letters(41)], 0, styles);
        countElementLines(el, { ...PAGES, size }, widths(10));
        return el.lines;
      });
    expect(lines({ marginLeft: 1, marginRight: 1 })).toBe(2); // W = 40
    expect(lines({ marginLeft: 0.9, marginRight: 1 })).toBe(1); // W = 41
    expect(lines({})).toBe(1); // W = 60
    // A4 is 8.3 in wide: 5.8 in usable, W = 58.
    expect(lines({ marginLeft: 0, marginRight: 1.8 }, "a4")).toBe(2); // W = 40
  });

  test.each([
    ["a counted element", "abc", 2],
    ["an element capped at the page", "a".repeat(6000), 54],
  ])("%s is not written again", (_name, text, stored) => {
    inEditor(() => {
      const el = element("action", [text], 1);
      el.lines = stored;
      let writes = 0;
      el.setLines = () => { writes++; };
      countElementLines(el, PAGES, widths(60));
      expect(writes).toBe(0);
    });
  });
});

describe("speech split points, W = 35", () => {
  // Line 1 holds two sentence ends, line 2 none, line 3 one in its middle,
  // line 4 ends with the last one.
  const SPEECH =
    "Stop. Wait for it. I heard something out there in the dark, behind the old barn. We go now and we don't stop.";
  const W35 = widths(35);

  function split(kids: Kids, room: number) {
    return inEditor(() => {
      const el = element("dialogue", kids);
      const r = findSpeechSplitPoint(el, room, W35);
      const before = r.point && r.point.char !== null ? (kids[r.point.child] as string).slice(0, r.point.char + 1) : null;
      return { ...r, before };
    });
  }

  test("findSpeechSplitPoint takes the last sentence end that leaves room for (MORE)", () => {
    expect(split([SPEECH], 4)).toMatchObject({ lines: 4, before: SPEECH.slice(0, SPEECH.indexOf("barn.") + 5) });
    expect(split([SPEECH], 3).before).toBe("Stop. Wait for it.");
    expect(split([SPEECH], 2).before).toBe("Stop. Wait for it.");
    expect(split([SPEECH], 1).point).toBeNull();
    expect(split([SPEECH], 5).before).toBe(SPEECH); // line 4 needs room 5
  });

  test("canSplitSpeech counts lines from 1 and honours the previous part", () => {
    expect(canSplitSpeech(null, SPEECH, 0, 4, W35)).toBe(true);
    expect(canSplitSpeech(null, SPEECH, 0, 2, W35)).toBe(true);
    expect(canSplitSpeech(null, SPEECH, 0, 1, W35)).toBe(false);
    // A previous part of one line: the joined text's line 1 no longer counts.
    expect(canSplitSpeech("Yes.", "x".repeat(30) + " no stop here at all and on", 1, 2, W35)).toBe(false);
    expect(canSplitSpeech("Yes.", "x".repeat(30) + " ok. more", 1, 2, W35)).toBe(true);
  });

  test("a speech without sentence end or line break never splits", () => {
    const text = "and then we keep walking down the road until the lights go out and nobody sees";
    for (const room of [2, 3, 4, 10]) {
      expect(canSplitSpeech(null, text, 0, room, W35)).toBe(false);
      expect(split([text], room).point).toBeNull();
    }
  });

  test("a line break after line 1: findSpeechSplitPoint from room 3, canSplitSpeech from room 4", () => {
    const kids: Kids = ["I said no", null, "and I meant it and more words"];
    const text = "I said no\nand I meant it and more words";
    expect(split(kids, 2).point).toBeNull();
    expect(split(kids, 3).point).toEqual({ child: 1, char: null });
    expect(canSplitSpeech(null, text, 0, 3, W35)).toBe(false);
    expect(canSplitSpeech(null, text, 0, 4, W35)).toBe(true);
  });

  test("a full stop ending a run before a line break: only findSpeechSplitPoint sees a sentence end", () => {
    // Sentence end on line 1, line break, second line with no stop.
    const kids: Kids = ["Listen.", null, "nothing more to add here"];
    expect(split(kids, 2)).toMatchObject({ point: { child: 0, char: 6 }, lines: 2 });
    expect(canSplitSpeech(null, "Listen.\nnothing more to add here", 0, 2, W35)).toBe(false);
  });

  test("findSpeechSplitPoint looks into the next run for the character after a run's end", () => {
    expect(split(["Go.", " now"], 2).point).toEqual({ child: 0, char: 2 });
    expect(split(["Go.", "now"], 2).point).toBeNull();
  });
});

describe("where a line may break, W = 10", () => {
  /** The printed lines of one text, as the count cuts it. */
  const cut = (text: string) => {
    const starts = printedLineStarts([text], 10).map((point) => point.char as number);
    return [0, ...starts].map((from, i) => text.slice(from, starts[i]));
  };

  test.each<[string, string, string[]]>([
    ["a line full at the first dash of \"--\" breaks before the word", "abc defghi--jk", ["abc ", "defghi--jk"]],
    ["a line full at the second dash breaks after \"--\"", "abc defg--ij", ["abc defg--", "ij"]],
    ["a word keeps the dash that ends it", "abc defghij--", ["abc ", "defghij--"]],
    ["a spaced \"--\" stays whole", "abcdefgh -- x", ["abcdefgh ", "-- x"]],
    ["a hyphen that opens a word holds to it", "abcdefgh -x", ["abcdefgh ", "-x"]],
    ["no break before a digit", "call 1-800-555", ["call ", "1-800-555"]],
    ["no break before a closing mark", "abcd ef-?gh", ["abcd ", "ef-?gh"]],
    ["a hyphenated word breaks after its hyphen", "abcd well-known", ["abcd well-", "known"]],
    ["a word longer than the line breaks where the line is full", "abcdefghi--xyz", ["abcdefghi-", "-xyz"]],
    ["a slash before a letter is a place to break", "ab and/orxy", ["ab and/", "orxy"]],
    ["a slash before a digit is not", "abc 24/7000", ["abc ", "24/7000"]],
  ])("%s", (_name, text, lines) => {
    expect(cut(text)).toEqual(lines);
    expect(counted("action", [text], 0, widths(10))).toBe(lines.length);
  });

});

test("a line whose word began in an earlier run starts where the word begins", () => {
  // W = 10: "xx " then "abcdefg" across two runs fills the line at "g"; the word moves whole.
  const points = inEditor(() => lineStarts(element("action", ["xx ab", "cdefghij"]).getChildren(), 10, 1, 1));
  expect(points).toEqual([{ child: 0, char: 3 }]);
});
