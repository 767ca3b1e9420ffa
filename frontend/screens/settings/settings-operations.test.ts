import { describe, expect, it } from "vitest";
import { newScriptSettings, type ScriptSettings } from "../../records/script-settings";
import { newUserRecord } from "../../records/user-record";
import {
  deriveDocumentSettings,
  resetElementMargins,
  resetPageMargins,
  setElementMargin,
  setPageField,
  setTitlePageField,
  type PageMargin,
} from "./document-settings";
import { chooseTheme, isNotLoggedIn, lastCloudSaveLine, statusBox } from "./user-settings";

function settingsWith(change: (settings: ScriptSettings) => void = () => {}): ScriptSettings {
  const settings = newScriptSettings();
  change(settings);
  return settings;
}

const charsPerLine = (settings: ScriptSettings) =>
  Object.fromEntries(Object.entries(settings.elements).map(([name, entry]) => [name, entry.charPerLine]));

// 6 inches of text hold 60 characters; the three indented elements fewer.
const DEFAULT_WIDTHS = {
  ...Object.fromEntries(Object.keys(newScriptSettings().elements).map((name) => [name, 60])),
  character: 38,
  dialogue: 35,
  parenthetical: 20,
};

function tokenExpiringAt(exp: number): string {
  const payload = btoa(JSON.stringify({ sub: "u", exp })).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return `eyJhbGciOiJIUzI1NiJ9.${payload}.c2ln`;
}

describe("derived page values", () => {
  it.each([
    ["letter", { marginTop: 1, marginBottom: 1, marginLeft: 1.5, marginRight: 1 }],
    ["a4", { marginTop: 1.35, marginBottom: 1.35, marginLeft: 1.5, marginRight: 0.8 }],
  ])("%s with its default margins gives 54 lines and the usual widths", (size, margins) => {
    const derived = deriveDocumentSettings(settingsWith((s) => Object.assign(s.pages, { size, linesPerPage: 1 }, margins)));
    expect(derived.pages.linesPerPage).toBe(54);
    expect(charsPerLine(derived)).toEqual(DEFAULT_WIDTHS);
  });

  it("recomputes from the page size and margins, and leaves the working copy alone", () => {
    const working = settingsWith((s) => Object.assign(s.pages, { size: "a4", marginTop: 1, marginBottom: 1, marginLeft: 1, marginRight: 1 }));
    const derived = deriveDocumentSettings(working);
    // (11.7 − 2) × 6 = 58.2 lines; (8.3 − 2) × 96 ÷ 9.59375 = 63.04 characters
    expect(derived.pages.linesPerPage).toBe(58);
    expect(derived.elements.action.charPerLine).toBe(63);
    expect(working.pages.linesPerPage).toBe(54);
  });
});

describe("page margins", () => {
  it.each<[PageMargin, string, number]>([
    ["marginTop", "3", 1.5],
    ["marginTop", "-1", 0],
    ["marginTop", "1.234", 1.23],
    ["marginBottom", "1.125", 1.13],
    ["marginBottom", "", 0],
    ["marginLeft", "2.5", 2],
    ["marginRight", "1.75", 1],
  ])("%s typed as %j becomes %d", (field, typed, expected) => {
    const next = setPageField(newScriptSettings(), { kind: "margin", field, typed });
    expect(next.pages[field]).toBe(expected);
  });

  it("lowers a dialogue too wide for the new page in steps of a tenth, same side first", () => {
    const working = settingsWith((s) => {
      s.elements.dialogue.marginLeft = 3.4;
      s.elements.dialogue.marginRight = 1.5;
    });
    const next = setPageField(working, { kind: "margin", field: "marginLeft", typed: "2" });
    expect(next.pages.marginLeft).toBe(2);
    expect(next.elements.dialogue).toMatchObject({ marginLeft: 3, marginRight: 1.5 });
    expect(next.elements.parenthetical).toMatchObject({ marginLeft: 1.5, marginRight: 2.5 });
    expect(working.elements.dialogue.marginLeft).toBe(3.4);
  });

  it("moves on to the other side when the same side reaches 0", () => {
    const tight = setPageField(settingsWith((s) => {
      s.elements.action.marginLeft = 0.3;
      s.elements.action.marginRight = 5;
    }), { kind: "margin", field: "marginLeft", typed: "2" });
    // width 8.5 − 1 − 2 = 5.5: left 0.3 → 0, then right 5 → 4.5
    expect(tight.elements.action).toMatchObject({ marginLeft: 0, marginRight: 4.5 });
  });

  it("keeps the margins when A4 is chosen until Default, and the apply then uses the A4 sheet", () => {
    const a4 = setPageField(newScriptSettings(), { kind: "size", size: "a4" });
    expect(a4.pages).toMatchObject({ size: "a4", marginTop: 1, marginBottom: 1, marginLeft: 1.5, marginRight: 1 });
    // 11.7 − 2 = 9.7 inches → 58 lines; 8.3 − 2.5 = 5.8 inches → 58 characters
    const applied = deriveDocumentSettings(a4);
    expect([applied.pages.linesPerPage, applied.elements.action.charPerLine]).toEqual([58, 58]);
    const reset = resetPageMargins(a4);
    expect(reset.pages).toMatchObject({ size: "a4", marginTop: 1.35, marginBottom: 1.35, marginLeft: 1.5, marginRight: 0.8 });
    expect(reset.elements).toEqual(a4.elements);
  });

  it("sets the zoom", () => {
    expect(setPageField(newScriptSettings(), { kind: "zoom", zoom: 87.5 }).pages.zoom).toBe(87.5);
  });
});

describe("element margins", () => {
  it.each<[string, "marginLeft" | "marginRight", string, number]>([
    ["scene", "marginLeft", "7", 5],
    ["scene", "marginLeft", "-2", 0],
    ["scene", "marginLeft", "", 0],
    ["scene", "marginRight", "2.345", 2.35],
    // 8.5 − 1.5 − 1 − 1.5 (right) − 1 = 3.5
    ["dialogue", "marginLeft", "4.2", 3.5],
    // 8.5 − 1.5 − 1 − 2.2 (left) − 1 = 2.8
    ["character", "marginRight", "3", 2.8],
  ])("%s %s typed as %j becomes %d", (element, side, typed, expected) => {
    const next = setElementMargin(newScriptSettings(), element as "scene", side, typed);
    expect(next.elements[element as "scene"][side]).toBe(expected);
    expect(next.elements[element as "scene"].charPerLine).toBe(newScriptSettings().elements[element as "scene"].charPerLine);
  });

  it("never goes below 0 when a narrower paper leaves less than an inch", () => {
    const working = settingsWith((s) => {
      s.pages.size = "a4";
      s.pages.marginLeft = 2;
      s.elements.action.marginRight = 4.5;
    });
    expect(setElementMargin(working, "action", "marginLeft", "1").elements.action.marginLeft).toBe(0);
  });

  it("Default restores the element's row, top margin included", () => {
    const working = settingsWith((s) => Object.assign(s.elements.character, { topMargin: 0, marginLeft: 3, marginRight: 1 }));
    expect(resetElementMargins(working, "character").elements.character).toMatchObject({ topMargin: 1, marginLeft: 2.2, marginRight: 0 });
    expect(working.elements.character.marginLeft).toBe(3);
  });

  it("title page fields change only the copy", () => {
    const working = newScriptSettings();
    const next = setTitlePageField(working, "title", "Orbit");
    expect([next.titlePage.title, working.titlePage.title]).toEqual(["Orbit", "Untitled"]);
  });
});

describe("theme", () => {
  const user = { ...newUserRecord(), themeColor: "blue", backgroundImage: "waves", darkMode: false };

  it.each([
    ["dark mode on swaps a light texture for its twin", chooseTheme(user, "blue", false, "waves", true), [true, "darkWaves"]],
    ["dark mode off swaps back", chooseTheme({ ...user, darkMode: true }, "blue", true, "darkFunkyLines", false), [false, "funkyLines"]],
    ["concrete", chooseTheme(user, "blue", true, "concrete"), [true, "darkConcrete"]],
    ["a dark texture in dark mode stays", chooseTheme(user, "blue", true, "darkDots"), [true, "darkDots"]],
  ])("%s", (_name, record, [dark, texture]) => {
    expect([record.darkMode, record.backgroundImage]).toEqual([dark, texture]);
  });

  it("a colour press keeps the dark mode and the texture", () => {
    const dark = { ...user, darkMode: true, backgroundImage: "darkFabric" };
    expect(chooseTheme(dark, "pine", dark.darkMode, dark.backgroundImage)).toEqual({ ...dark, themeColor: "pine" });
  });
});

describe("cloud status", () => {
  it.each([
    // pinging, notLoggedIn, cloudSave, connected
    [[true, true, true, false], "Pinging...", "logOut"],
    [[false, true, true, true], "Not Logged In (Click to Authenticate)", "logOut"],
    [[false, true, false, true], "Not Connected", "nothing"],
    [[false, false, true, true], "Connected", "ping"],
    [[false, false, true, false], "Not Connected", "ping"],
    [[false, false, false, true], "Not Connected", "nothing"],
  ] as const)("%j shows %s", ([pinging, notLoggedIn, cloudSave, connected], text, press) => {
    expect(statusBox(pinging, notLoggedIn, cloudSave, connected)).toMatchObject({ text, press });
  });

  it("counts the empty, unreadable and expired tokens as not logged in", () => {
    const now = Math.floor(Date.now() / 1000);
    const user = newUserRecord();
    expect([
      isNotLoggedIn({ ...user, token: "" }),
      isNotLoggedIn({ ...user, token: "not-a-token" }),
      isNotLoggedIn({ ...user, token: tokenExpiringAt(now - 60) }),
      isNotLoggedIn({ ...user, token: tokenExpiringAt(now + 3600) }),
    ]).toEqual([true, true, true, false]);
  });

  it("the last cloud save line names the typed title and Never for an empty time", () => {
    expect(lastCloudSaveLine("Orbit", "")).toBe("Last Cloud Save for Orbit: Never");
    expect(lastCloudSaveLine("Orbit", "2026-03-04T17:05:00")).toBe("Last Cloud Save for Orbit: 3/4/26 5:05 PM");
  });
});
