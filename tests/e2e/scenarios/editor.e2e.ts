import { describe, expect, it } from "vitest";
import { Key, caretToEnd, chord, press, shownElements, shownPages, typeText, waitForEditor } from "../lib/editor";
import { seedOfflineUser } from "../lib/app-data";
import { waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

// A writer who works on this machine alone, with a new screenplay open: the
// editor shows it as the opening page of a new script.
const openNewScript = { seed: (appData: string) => void seedOfflineUser(appData) };

describe("writing in the editor", () => {
  it("turns a heading, Tab, Enter and a speech into scene, character and dialogue", async () => {
    const { browser } = await startApp(openNewScript);
    await waitForEditor(browser);
    await caretToEnd(browser);

    // After the opening shot, Enter makes a scene heading; Enter after it an
    // action, which Tab turns into a cue; Enter after a cue makes dialogue.
    await press(browser, Key.Enter);
    await typeText(browser, "int. kitchen - day");
    await press(browser, Key.Enter, Key.Tab);
    await typeText(browser, "jane");
    await press(browser, Key.Enter);
    await typeText(browser, "Is anybody listening?");

    const elements = await shownElements(browser);
    expect(elements.map(({ className, text }) => [className, text])).toEqual([
      ["editor-element shot", "FADE IN:"],
      ["editor-element scene", "int. kitchen - day"],
      ["editor-element character", "jane"],
      ["editor-element dialogue", "Is anybody listening?"],
    ]);
    // Capitals are drawn, not stored.
    const drawn = await browser.$$("#contentEditable .editor-element").map((element) => element.getText());
    expect(drawn).toEqual(["FADE IN:", "INT. KITCHEN - DAY", "JANE", "Is anybody listening?"]);
  });

  it("steps the element type back with Shift+Tab", async () => {
    const { browser } = await startApp(openNewScript);
    await waitForEditor(browser);
    await caretToEnd(browser);
    await press(browser, Key.Enter);
    await typeText(browser, "ext. roof - dusk");

    const lastClass = async () => (await shownElements(browser)).at(-1)?.className;
    expect(await lastClass()).toBe("editor-element scene");
    await chord(browser, Key.Shift, Key.Tab);
    expect(await lastClass()).toBe("editor-element shot");
    await chord(browser, Key.Shift, Key.Tab);
    expect(await lastClass()).toBe("editor-element transition");
    // The text stays as typed, and focus stays in the editor.
    expect((await shownElements(browser)).at(-1)?.text).toBe("ext. roof - dusk");
    expect(await browser.execute(() => document.activeElement?.id)).toBe("contentEditable");
  });

  it("moves what no longer fits on page 1 to a page 2 numbered 2.", async () => {
    const { browser } = await startApp(openNewScript);
    await waitForEditor(browser);
    await caretToEnd(browser);

    // Each action takes two lines (its blank line and its text). After the
    // shot Enter makes a scene, after an action a cue: Tab turns either into
    // an action.
    for (let i = 1; i <= 30; i++) await typeText(browser, `${Key.Enter}${Key.Tab}Line ${i}.`);

    const elements = await shownElements(browser);
    expect(elements.map((element) => element.text)).toEqual([
      "FADE IN:",
      ...Array.from({ length: 30 }, (_, i) => `Line ${i + 1}.`),
    ]);
    expect(elements.slice(1).every((element) => element.className === "editor-element action")).toBe(true);
    // 54 lines a page: the shot's one line and 26 actions make 53; the 27th
    // action would make 55, so it and the rest go to page 2.
    const pages = await shownPages(browser);
    expect(pages).toEqual([
      { number: "", elements: 27 },
      { number: "2.", elements: 4 },
    ]);
    expect(elements.filter((element) => element.page === 1).map((element) => element.text)).toEqual([
      "Line 27.",
      "Line 28.",
      "Line 29.",
      "Line 30.",
    ]);
  });
});

describe("Escape", () => {
  it("keeps the caret where it was, with or without a suggestion list open", async () => {
    const { browser } = await startApp(openNewScript);
    await waitForEditor(browser);
    await caretToEnd(browser);
    const suggestions = () => browser.execute(() => document.querySelectorAll("#optionSelect li").length);
    const last = async () => (await shownElements(browser)).at(-1);

    // No list: the next keys go on where the caret was, the next Enter and Tab too.
    await press(browser, Key.Enter);
    await typeText(browser, "int. hall");
    await press(browser, Key.Escape);
    await typeText(browser, " - day");
    await press(browser, Key.Escape, Key.Enter, Key.Escape, Key.Tab);
    await typeText(browser, "ada");
    expect((await shownElements(browser)).slice(1).map(({ className, text }) => [className, text])).toEqual([
      ["editor-element scene", "int. hall - day"],
      ["editor-element character", "ada"],
    ]);

    // A list open: Escape closes it and the caret stays, also with the keyboard focus on the list.
    for (const into of [[], [Key.ArrowDown]]) {
      await press(browser, Key.Enter);
      await browser.$("#element-scene").click();
      await waitFor("the heading's suggestions", async () => (await suggestions()) === 2 || undefined, 10_000);
      if (into.length > 0) await press(browser, ...into);
      await press(browser, Key.Escape);
      expect(await suggestions()).toBe(0);
      await typeText(browser, "ext. yard");
      expect(await last()).toMatchObject({ className: "editor-element scene", text: "ext. yard" });
    }
    expect(await browser.execute(() => document.activeElement?.id)).toBe("contentEditable");
  });
});
