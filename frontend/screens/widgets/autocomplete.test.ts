import { $getRoot } from "lexical";
import { describe, expect, it } from "vitest";
import { $isPageNode, type PageNode, type ScreenplayElementNode } from "../../document";
import { $page, newTestEditor, read, update } from "../../document/test-editor";
import { $refreshContinuedSpeaker, cueOptions, CUE_EXTENSIONS, extensionStart, headingInsertion, headingOptions } from "./autocomplete";

const LOCATIONS = ["KITCHEN", "KIT", "KITE SHOP", "BEACH", "HOLIDAY INN"];

describe("heading options", () => {
  it.each([
    ["", ["INT. ", "EXT. "]],
    ["E", ["EXT. "]],
    ["INT.", []],
    ["INT. ", []],
    ["INT. KIT", ["KITCHEN", "KITE SHOP"]],
    ["INT. B", ["BEACH"]],
    ["INT. KITCHEN - ", ["DAY", "NIGHT"]],
    ["INT. KITCHEN - N", ["NIGHT"]],
    ["INT. KITCHEN - NIGHT", []],
    ["INT. KITCHEN - DAY ", ["(DAWN)", "(MORNING)", "(LATER)"]],
    ["INT. KITCHEN - NIGHT (L", ["(LATER)"]],
    ["INT. KITCHEN - NIGHT (LATER)", []],
    ["INT. HOLIDAY INN - NIGHT ", ["(DUSK)", "(EVENING)", "(LATER)"]],
    ["INT. KITCHEN - DAY (", ["(DAWN)", "(MORNING)", "(LATER)"]],
    ["INT./EXT. KI", ["KITCHEN", "KIT", "KITE SHOP"]],
  ])("%j offers %j", (typed, options) => {
    expect(headingOptions(typed, LOCATIONS)).toEqual(options);
  });
});

describe("where a heading option goes", () => {
  it.each([
    // before the caret, whole text, option -> the heading afterwards
    ["", "", "INT. ", "INT. "],
    ["E", "E", "EXT. ", "EXT. "],
    ["INT. KIT", "INT. KIT", "KITCHEN", "INT. KITCHEN - "],
    ["INT. KIT", "INT. KIT - DAY", "KITCHEN", "INT. KITCHEN - DAY"],
    ["INT. KITCHEN - N", "INT. KITCHEN - N", "NIGHT", "INT. KITCHEN - NIGHT"],
    ["INT. KITCHEN - NIGHT (L", "INT. KITCHEN - NIGHT (L", "(LATER)", "INT. KITCHEN - NIGHT (LATER)"],
    ["int. kitchen - day (", "int. kitchen - day (", "(DAWN)", "int. kitchen - day (DAWN)"],
    ["INT. HOLIDAY INN - NIGHT ", "INT. HOLIDAY INN - NIGHT ", "(DUSK)", "INT. HOLIDAY INN - NIGHT (DUSK)"],
    // "DAY " inside a place is no time of day.
    ["INT. HOLIDAY I", "INT. HOLIDAY I", "HOLIDAY INN", "INT. HOLIDAY INN - "],
    // A prefix of another form ends at its first blank.
    ["INT./EXT. KI", "INT./EXT. KI", "KITCHEN", "INT./EXT. KITCHEN - "],
  ])("%j (of %j) with %j gives %j", (before, whole, option, after) => {
    const { start, text } = headingInsertion(before, whole, option);
    expect(whole.slice(0, start) + text + whole.slice(before.length)).toBe(after);
  });
});

describe("cue options", () => {
  const names = ["JOHN", "JOHNNY", "MAYA"];
  it.each([
    ["JO", "JO", ["JOHN", "JOHNNY"]],
    ["jo", "jo", ["JOHN", "JOHNNY"]],
    ["JOHN", "JOHN", ["JOHNNY"]],
    ["JOHN ", "JOHN ", [...CUE_EXTENSIONS]],
    ["JOHN (", "JOHN (", [...CUE_EXTENSIONS]],
    ["JOHN (V", "JOHN (V", ["(V.O.)"]],
    ["JOHN (v", "JOHN (v", ["(V.O.)"]],
    ["JOHN (V.O.)", "JOHN (V.O.)", []],
    ["ZED", "ZED", []],
    // A blank after a name that others extend: the names, then the extensions.
    ["J", "J ", ["JOHN", "JOHNNY", ...CUE_EXTENSIONS]],
  ])("typed %j in %j offers %j", (typed, text, options) => {
    expect(cueOptions(names, typed, text)).toEqual(options);
  });

  it.each([
    ["JOHN (V", 5],
    ["(V", 0],
    ["JOHN", null],
  ])("an extension in a cue ending %j starts at %j", (run, start) => {
    expect(extensionStart(run)).toBe(start);
  });
});

describe("the continued speaker", () => {
  it.each([
    ["the last cue of a page ending in (MORE)", true, false, "ADA B."],
    ["a cue with another after it", true, true, "ADA"],
    ["a page without (MORE)", false, false, "ADA"],
  ])("follows %s: %s", (_name, more, laterCue, expected) => {
    const editor = newTestEditor();
    update(editor, () => {
      const first = $page(1, ["character", "ADA B."], ["dialogue", "Wait."]);
      if (laterCue) first.append(...$page(9, ["character", "BO"], ["dialogue", "No."]).getChildren());
      first.splitBottom(more);
      $getRoot().append(first, $page(2, ["dialogue", "I said wait."]).splitTop(true, "ADA"));
    });
    update(editor, () => $refreshContinuedSpeaker(($getRoot().getFirstChild() as PageNode).getFirstChild() as ScreenplayElementNode, "ADA B."));
    const second = read(editor, () => $getRoot().getChildren().filter($isPageNode)[1].getContCharacter());
    expect(second).toBe(expected);
  });
});
