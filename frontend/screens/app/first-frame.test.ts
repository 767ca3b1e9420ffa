// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { DEFAULT_USER_RECORD } from "../../records/user-record";
import { ThemeTables } from "../../records/theme-tables";
import { firstFrameTable } from "./first-frame-table";
import { firstFrameTheme } from "./theme";

const DEFAULT = {
  themeColor: DEFAULT_USER_RECORD.themeColor,
  darkMode: DEFAULT_USER_RECORD.darkMode,
  backgroundImage: DEFAULT_USER_RECORD.backgroundImage,
};

describe("the theme the host painted the first frame in", () => {
  afterEach(() => {
    delete window.__HOST_FIRST_THEME__;
  });

  it.each([
    ["nothing from the host", undefined, DEFAULT],
    ["a whole theme", { themeColor: "blue", darkMode: true, backgroundImage: "darkDots" }, { themeColor: "blue", darkMode: true, backgroundImage: "darkDots" }],
    ["a colour alone", { themeColor: "blue" }, { ...DEFAULT, themeColor: "blue" }],
    ["parts of the wrong kinds", { themeColor: "blue", darkMode: "yes", backgroundImage: 3 }, { ...DEFAULT, themeColor: "blue" }],
    ["an empty colour", { themeColor: "", darkMode: true }, DEFAULT],
    ["a colour that is no text", { themeColor: 4, darkMode: true }, DEFAULT],
    ["no object", "blue", DEFAULT],
  ])("is read from %s", (_, given, expected) => {
    if (given !== undefined) window.__HOST_FIRST_THEME__ = given;
    expect(firstFrameTheme()).toEqual(expected);
  });
});

describe("the first-frame table the build hands the host", () => {
  it("gives every theme colour's splash colour in table order, the default theme, the store and its scramble", () => {
    const table = firstFrameTable(".app.tslnx", "Q");
    expect(table.splashColors).toEqual(ThemeTables.colors.map((row) => [row.name, row.primaryDark]));
    expect(table.defaultTheme).toEqual(DEFAULT);
    expect(table.store).toBe(".app.tslnx");
    expect(table.scrambleCharacter).toBe("Q");
  });
});
