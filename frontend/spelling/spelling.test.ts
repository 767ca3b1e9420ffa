import { describe, expect, it } from "vitest";
import { SCREENPLAY_ELEMENT_NAMES, type ScreenplayElementName } from "../records/element-name";
import { elementWordsOf, wordsToAsk, wordsToMark, type Knowledge } from "./marking";
import { addCounts, cueKeys, emptyScriptNames, headingLocation, locationKeys, nameKeys, type ScriptNames } from "./script-names";
import { wordKey, wordRunAt, wordsOf } from "./words";

// A stand-in dictionary: these words are unknown, in any case; every other word is known.
const UNKNOWN = new Set(["KITCHN", "WANDERRED", "ZORGON", "ZORGON'S", "QUILLAN", "MARYJO"]);
const dictionary = (word: string) => !UNKNOWN.has(word.toUpperCase());

function knowledge(names: ScriptNames = emptyScriptNames(), more: Partial<Knowledge> = {}): Knowledge {
  return { names, learned: new Set(), ignored: new Set(), dictionary, ...more };
}

function marked(element: ScreenplayElementName, text: string, known = knowledge()): string[] {
  return wordsToMark(elementWordsOf(element, text), known).map((span) => text.slice(span.start, span.end));
}

/** The script's names as the session gathers them from cues, headings and the Characters list. */
function scriptNames({ cues = [], headings = [], listed = [] }: { cues?: string[]; headings?: string[]; listed?: string[] }): ScriptNames {
  const names = emptyScriptNames();
  for (const cue of cues) addCounts(names.cues, cueKeys(cue), 1);
  for (const heading of headings) addCounts(names.locations, locationKeys(heading), 1);
  return { ...names, listed: new Set(listed.flatMap(nameKeys)) };
}

describe("words", () => {
  it("takes letters with inner apostrophes and leaves out what no dictionary judges", () => {
    const cases: [string, string[]][] = [
      ["She wanderred in.", ["She", "wanderred", "in"]],
      ["Don’t go", ["Don't", "go"]],
      ["well-known", ["well", "known"]],
      ["A 3rd man, B1 and x", ["man", "and"]],
      ["Mail jo@example.com or see www.example.com and https://ex.am/ple now", ["Mail", "or", "see", "and", "now"]],
      ["Café naïve", ["Café", "naïve"]],
    ];
    for (const [text, words] of cases) expect(wordsOf(text).map((span) => span.word), text).toEqual(words);
    expect(wordsOf("ab cd")[1]).toEqual({ start: 3, end: 5, word: "cd" });
  });

  it("finds the run the caret touches, from its first letter", () => {
    expect(wordRunAt("the kitc", 8)).toEqual([4, 8]);
    expect(wordRunAt("the k", 5)).toEqual([4, 5]);
    expect(wordRunAt("the kitchn ", 11)).toBeNull();
    expect(wordRunAt("the kitchn", 4)).toEqual([4, 10]);
  });
});

describe("checked elements", () => {
  it("marks words in headings, action, dialogue, parentheticals, transitions, shots and centred text, never in cues", () => {
    const checked: Record<ScreenplayElementName, boolean> = {
      scene: true,
      action: true,
      character: false,
      dialogue: true,
      parenthetical: true,
      transition: true,
      shot: true,
      custom: true,
    };
    for (const element of SCREENPLAY_ELEMENT_NAMES) {
      expect(marked(element, "kitchn wanderred", knowledge()), element).toEqual(checked[element] ? ["kitchn", "wanderred"] : []);
      expect(wordsToAsk(elementWordsOf(element, "fresh words"), knowledge({ ...emptyScriptNames() }, { dictionary: () => undefined })), element).toEqual(
        checked[element] ? ["fresh", "words"] : [],
      );
    }
  });

  it("checks words in capitals as words", () => {
    expect(marked("scene", "INT. KITCHN - DAY")).toEqual(["KITCHN"]);
    expect(marked("scene", "INT. KITCHEN - DAY")).toEqual([]);
    expect(marked("transition", "CUT TO KITCHN:")).toEqual(["KITCHN"]);
  });

  it("leaves the word being typed, and words not yet answered, unmarked", () => {
    const words = elementWordsOf("action", "kitchn wanderred");
    expect(wordsToMark(words, knowledge(), [7, 16]).map((span) => span.word)).toEqual(["kitchn"]);
    expect(wordsToAsk(words, knowledge(emptyScriptNames(), { dictionary: () => undefined }), [7, 16])).toEqual(["kitchn"]);
    expect(marked("action", "kitchn", knowledge(emptyScriptNames(), { dictionary: () => undefined }))).toEqual([]);
  });

  it("leaves the writer's own words and the words ignored in this script unmarked, in any case", () => {
    const known = knowledge(emptyScriptNames(), { learned: new Set([wordKey("Kitchn")]), ignored: new Set([wordKey("wanderred")]) });
    expect(marked("action", "KITCHN kitchn WANDERRED wanderred quillan", known)).toEqual(["quillan"]);
  });
});

describe("the script's names", () => {
  it("are the names of its cues and of its Characters list, in any case and with a possessive", () => {
    const names = scriptNames({ cues: ["ZORGON (V.O.)", "(O.S.) QUILLAN"], listed: ["Mary-Jo Smith", "maryjo"] });
    expect(marked("action", "Zorgon meets zorgon and ZORGON'S friend Quillan.", knowledge(names))).toEqual([]);
    expect(marked("dialogue", "Maryjo? MARYJO!", knowledge(names))).toEqual([]);
    // V.O. and O.S. are no names.
    expect([...names.cues.keys()].sort()).toEqual(["QUILLAN", "ZORGON"]);
    // A name that leaves the script is a word again.
    addCounts(names.cues, cueKeys("ZORGON"), -1);
    expect(marked("action", "Zorgon waits.", knowledge(names))).toEqual(["Zorgon"]);
  });

  it("include the words of a location once another heading has used it", () => {
    expect(headingLocation("INT./EXT. ZORGON HALL - NIGHT")).toBe("ZORGON HALL");
    expect(headingLocation("I/E ZORGON HALL")).toBe("ZORGON HALL");
    const once = scriptNames({ headings: ["INT. ZORGON HALL - DAY"] });
    // A heading does not vouch for its own location...
    expect(marked("scene", "INT. ZORGON HALL - DAY", knowledge(once))).toEqual(["ZORGON"]);
    // ...but the script's other elements take it as a name.
    expect(marked("action", "Zorgon Hall is dark.", knowledge(once))).toEqual([]);
    const twice = scriptNames({ headings: ["INT. ZORGON HALL - DAY", "EXT. ZORGON HALL - NIGHT"] });
    expect(marked("scene", "EXT. ZORGON HALL - NIGHT", knowledge(twice))).toEqual([]);
    // A word of the time of day is no location.
    expect(marked("action", "kitchn", knowledge(scriptNames({ headings: ["INT. HALL - KITCHN"] })))).toEqual(["kitchn"]);
  });
});
