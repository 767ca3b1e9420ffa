import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { ChainablePromiseElement } from "webdriverio";
import { newUserRecord } from "../../../frontend/records/user-record";
import { themeVariables } from "../../../frontend/screens/app/theme";
import { seedOfflineUser } from "../lib/app-data";
import { element, page } from "../lib/documents";
import { shownElements, waitForEditor } from "../lib/editor";
import { waitFor } from "../lib/processes";
import { startApp } from "../lib/session";

const SAMPLE = {
  root: {
    children: [
      page(
        element("scene", "int. kitchen - day", { notes: [{ id: "1700000000000", text: "Open on the kettle." }] }),
        element("action", "Steam rises over the stove."),
        element("character", "Jane"),
        element("dialogue", "Coffee?"),
        element("character", "Bob"),
        element("dialogue", "Always."),
        element("scene", "ext. garden - night"),
        element("action", "Crickets."),
        element("character", "JANE (V.O.)"),
        element("parenthetical", "(whispering)"),
        element("dialogue", "Come inside."),
        // A note left in edit mode is shown in edit mode when the script is opened again.
        element("custom", "A custom aside.", {
          notes: [
            { id: "1700000000001", text: "Check the timing." },
            { id: "1700000000002", text: "Shorter?", edit: true, delete: false },
          ],
        }),
      ),
    ],
    direction: null, format: "", indent: 0, type: "root", version: 1,
  },
};

const SHOTS = join(process.cwd(), "build", "screenshots", "side-widgets");

describe("side widgets", () => {
  it("reorders scenes by dragging, renames a character in every cue, and draws each widget in both themes", async () => {
    const { browser } = await startApp({ seed: (appData) => void seedOfflineUser(appData, { document: SAMPLE }) });
    await waitForEditor(browser);
    // The right panel scrolls on its own: bring a control to its middle before clicking it.
    // A page of the script that comes into view is drawn at the next frame
    // only, so the click waits for that frame.
    const tap = async (element: ChainablePromiseElement) => {
      await browser.executeAsync(
        (target, done) => {
          target.scrollIntoView({ block: "center" });
          requestAnimationFrame(() => requestAnimationFrame(() => done()));
        },
        await element.getElement(),
      );
      await element.click();
    };
    // Opens a row and waits for its height transition to end.
    const open = async (row: string) => {
      await tap(browser.$(`#${row} .row-toggle`));
      const full = row === "text-formats" ? 90 : 370;
      await waitFor(`${row} open`, () => browser.execute((id) => document.getElementById(id)?.getBoundingClientRect().height, row).then((h) => h === full));
    };
    await open("scene-menu");
    await waitFor("two scenes listed", async () => (await browser.$$("#scenes li").length) === 2);

    // Drag the kitchen scene below the garden scene's middle.
    // WebKitWebDriver's pointer actions start no native drag, so the page
    // gets the drag events a drag would bring: start, over the target's lower half, end.
    await browser.execute(() => {
      const [from, to] = Array.from(document.querySelectorAll("#scenes li"));
      const data = new DataTransfer();
      const fire = (target: Element, type: string, clientY = 0) =>
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientY }));
      const box = to.getBoundingClientRect();
      fire(from, "dragstart");
      fire(to, "dragenter", box.top + box.height * 0.75);
      fire(to, "dragover", box.top + box.height * 0.75);
      fire(from, "drop");
      fire(from, "dragend");
    });
    const texts = async () => (await shownElements(browser)).map((shown) => shown.text);
    await waitFor("the garden scene first", async () => (await texts())[0] === "ext. garden - night");
    expect(await texts()).toEqual([
      "ext. garden - night", "Crickets.", "JANE (V.O.)", "(whispering)", "Come inside.", "A custom aside.",
      "int. kitchen - day", "Steam rises over the stove.", "Jane", "Coffee?", "Bob", "Always.",
    ]);
    expect(await browser.execute(() => Array.from(document.querySelectorAll("#scenes li"), (li) => li.textContent))).toEqual(["1. EXT. GARDEN - NIGHT", "2. INT. KITCHEN - DAY"]);

    // Rename Jane through the characters row.
    await open("character-menu");
    const jane = browser.$("#characters").$("li*=JANE");
    await waitFor("Jane in the character list", () => jane.isExisting());
    await tap(jane.$(".dropdownBtn"));
    await tap(jane.$('[aria-label="Edit"]'));
    const name = jane.$(".character-details input");
    await name.setValue("Janet");
    await tap(jane.$('[aria-label="Confirm"]'));
    await waitFor("every cue renamed", async () => (await texts()).filter((text) => text.startsWith("Jan")).join("|") === "Janet (V.O.)|Janet");

    // Each widget in each theme, with the caret in the custom element and its note open.
    mkdirSync(SHOTS, { recursive: true });
    await open("text-formats");
    await open("notes-menu");
    await tap(browser.$("#contentEditable .custom"));
    await waitFor("the custom element's notes", () =>
      browser.execute(() => Array.from(document.querySelectorAll<HTMLTextAreaElement>("#notes textarea"), (area) => area.value).join("|")).then((values) => values === "Shorter?|"),
    );
    await tap(browser.$("#characters li.active .dropdownBtn"));
    // A click while the rows are still moving after the collapse can miss: click again until Bob's row is open.
    await waitFor("Bob's row expanded", async () => {
      if (await browser.$("#characters").$("li.active*=BOB").isExisting()) return true;
      await tap(browser.$("#characters").$("li*=BOB").$(".dropdownBtn"));
      return false;
    });
    await tap(browser.$("#characters li.active .highlightColors .withBorder"));
    await tap(browser.$("#characters li.active .highlightColors .magenta"));
    // Bob's cue and speech take the colour; Janet's lines do not.
    const coloured = () =>
      browser.execute(() =>
        Array.from(document.querySelectorAll<HTMLElement>("#contentEditable .editor-element"))
          .filter((element) => Array.from(element.querySelectorAll<HTMLElement>("span")).some((span) => span.style.backgroundColor !== ""))
          .map((element) => element.textContent),
      );
    await waitFor("Bob's lines coloured", async () => (await coloured()).join("|") === "Bob|Always.");
    // Light, then the dark variables the application root sets for a writer in dark mode.
    for (const dark of [false, true]) {
      const { "--background-image": _texture, ...colours } = themeVariables(newUserRecord().themeColor, dark, "");
      await browser.execute((variables) => {
        for (const [name, value] of Object.entries(variables)) document.documentElement.style.setProperty(name, value);
      }, colours);
      // Cards change colour over 0.3 s.
      await browser.pause(500);
      for (const row of ["text-formats", "notes-menu", "character-menu", "scene-menu"]) {
        await browser.execute((id) => document.getElementById(id)?.scrollIntoView({ block: "start" }), row);
        await browser.saveScreenshot(join(SHOTS, `${row}-${dark ? "dark" : "light"}.png`));
      }
    }
  });
});
