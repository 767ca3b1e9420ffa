import { describe, expect, it } from "vitest";
import type { SerializedLineBreak, SerializedScreenplayElement, SerializedText } from "../document/editor-state-json";
import { GettingStartedScript } from "./getting-started";

// Characters per line of the default letter page.
const WIDTH: Record<string, number> = {
  scene: 60,
  action: 60,
  character: 38,
  dialogue: 35,
  parenthetical: 20,
  transition: 60,
  shot: 60,
  custom: 60,
};

// The wrap rule of the layout engine, restated here to check the sample's
// stored line counts against the text it carries.
function wrappedLines(children: (SerializedText | SerializedLineBreak)[], width: number): number {
  if (children.length === 0) return 1;
  let lines = 0;
  let column = 0;
  let mark = 0;
  for (const child of children) {
    if (child.type === "linebreak") {
      lines++;
      column = 0;
      mark = 0;
      continue;
    }
    const text = child.text;
    for (let i = 0; i < text.length; i++) {
      const c = text[i];
      const next = i + 1 < text.length ? text[i + 1] : " ";
      column++;
      if (column === 1 && c === " " && width > 1 && i > 0) column--;
      else if (c === " " || c === "-" || (".!?".includes(c) && next === " ")) mark = column;
      if (column === width) {
        lines++;
        if (mark === 0 || i === text.length - 1 || text[i + 1] === " ") mark = column;
        column = width - mark;
        mark = 0;
      }
    }
  }
  if (column > 0 || children[children.length - 1].type === "linebreak") lines++;
  return lines;
}

const typesOf = (page: number) =>
  GettingStartedScript.children[page].children.map((c) => (c.type === "screenplay_element" ? c.element : c.type));

describe("GettingStartedScript", () => {
  it("has the element sequence of each page", () => {
    expect(typesOf(0)).toEqual(
      "shot scene action character parenthetical dialogue character parenthetical dialogue character dialogue action character dialogue action character dialogue character dialogue action character dialogue".split(
        " ",
      ),
    );
    expect(typesOf(1)).toEqual(
      "character dialogue scene action character parenthetical dialogue character dialogue custom character dialogue character parenthetical dialogue action dual_dialogue action scene action character parenthetical dialogue".split(
        " ",
      ),
    );
    expect(typesOf(2)).toEqual(
      "character dialogue action character dialogue character parenthetical dialogue character dialogue action character dialogue character parenthetical dialogue character dialogue transition".split(
        " ",
      ),
    );
  });

  it("stores line counts that match its text, and page totals of 53, 51 and 45", () => {
    const totals = GettingStartedScript.children.map((page) => {
      let sum = 0;
      page.children.forEach((child, index) => {
        if (child.type === "screenplay_element") {
          const margin = Number(child.styles.topMargin);
          expect(child.lines, JSON.stringify(child.children)).toBe(wrappedLines(child.children, WIDTH[child.element]) + margin);
          sum += index === 0 ? child.lines - margin : child.lines;
        } else {
          sum += child.lines;
        }
      });
      expect(page.lines).toBe(sum);
      return [page.number, page.lines, page.splitTop, page.splitBottom, page.contdCharacter];
    });
    expect(totals).toEqual([
      [1, 53, false, false, ""],
      [2, 51, false, false, ""],
      [3, 45, false, false, ""],
    ]);
  });

  it("carries the custom element, bold run, dual dialogue, notes and CONT'D cues", () => {
    const [one, two, three] = GettingStartedScript.children.map((p) => p.children);
    const elements = (list: typeof one) => list.filter((c): c is SerializedScreenplayElement => c.type === "screenplay_element");

    expect((one[0] as SerializedScreenplayElement).children[0]).toMatchObject({ text: "FADE IN:" });
    expect(elements(one).filter((e) => e.element === "character" && e.children.some((r) => "text" in r && r.text.includes("(CONT'D)")))).toHaveLength(1);

    const custom = elements(two).find((e) => e.element === "custom")!;
    expect(custom.styles).toEqual({ align: "center", topMargin: 1, marginLeft: 0, marginRight: 0 });
    expect(custom.children).toHaveLength(1);
    expect(custom.children[0]).toMatchObject({ format: 2 });

    const bold = elements(two).filter((e) => e.element === "dialogue" && e.children.some((r) => "format" in r && r.format === 1));
    expect(bold).toHaveLength(1);

    const dual = two.find((c) => c.type === "dual_dialogue")!;
    expect(dual).toMatchObject({ type: "dual_dialogue", lines: 3 });
    if (dual.type !== "dual_dialogue") throw new Error("unreachable");
    expect(dual.screenplayElementsJSON.map((e) => e.element)).toEqual(["character", "dialogue", "character", "dialogue"]);
    expect(dual.screenplayElements.map((e) => e.element)).toEqual(["character", "dialogue", "character", "dialogue"]);

    const noted = elements(three).filter((e) => e.notes.length > 0);
    expect(noted).toHaveLength(1);
    expect(noted[0]).toMatchObject({ element: "dialogue" });
    expect(elements(three)[1]).toBe(noted[0]);
    for (const note of noted[0].notes) {
      expect(note.id).toMatch(/^\d{13}$/);
      expect(note).toMatchObject({ edit: false, delete: false });
    }
    expect(elements(three).at(-1)).toMatchObject({ element: "transition", children: [{ text: "FADE OUT." }] });
  });
});
