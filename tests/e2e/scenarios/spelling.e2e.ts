// Spelling as the writer types, in the real editor with the platform's
// dictionary: what is marked and what is not, the menu of a right press, the
// writer's own words across a restart, and the switch in the settings.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { readStore, seedOfflineUser, settingsStorePath } from "../lib/app-data";
import { element, script } from "../lib/documents";
import { Key, caretToEnd, chord, typeText, waitForEditor } from "../lib/editor";
import { sleep, waitFor } from "../lib/processes";
import { readPng } from "../lib/png";
import { artifactFolder, texts } from "../lib/screens";
import { startApp } from "../lib/session";

const SCENE = [
  element("scene", "INT. KITCHEN - DAY"),
  element("character", "ZORGON"),
  element("dialogue", "Where is everyone?"),
];

function seeded(...actions: string[]) {
  return (appData: string) => void seedOfflineUser(appData, { document: script(...SCENE, ...actions.map((text) => element("action", text))) });
}

/** The words drawn as misspelled, in document order. */
function markedWords(browser: WebdriverIO.Browser): Promise<string[]> {
  return browser.execute(() => {
    const ranges = [...(CSS.highlights.get("spelling") ?? [])].map((marked) => {
      const range = new Range();
      range.setStart(marked.startContainer, marked.startOffset);
      range.setEnd(marked.endContainer, marked.endOffset);
      return range;
    });
    ranges.sort((a, b) => a.compareBoundaryPoints(Range.START_TO_START, b));
    return ranges.map((range) => range.toString());
  });
}

async function waitForMarks(browser: WebdriverIO.Browser, words: string[]): Promise<void> {
  await waitFor(`the marks ${JSON.stringify(words)}`, async () => JSON.stringify(await markedWords(browser)) === JSON.stringify(words) || undefined, 15_000);
}

/** The last action's text as drawn. */
async function lastAction(browser: WebdriverIO.Browser): Promise<string> {
  return (await texts(browser, "#contentEditable .editor-element.action")).at(-1) ?? "";
}

interface WordBox {
  word: string;
  left: number;
  right: number;
  bottom: number;
}

/** Where each word of the last action is drawn, in the window's pixels. */
function wordBoxes(browser: WebdriverIO.Browser): Promise<WordBox[]> {
  return browser.execute(() => {
    const actions = document.querySelectorAll("#contentEditable .editor-element.action");
    const walker = document.createTreeWalker(actions[actions.length - 1], NodeFilter.SHOW_TEXT);
    const out: { word: string; left: number; right: number; bottom: number }[] = [];
    for (let node = walker.nextNode() as Text | null; node !== null; node = walker.nextNode() as Text | null) {
      for (const match of node.data.matchAll(/[A-Za-z']+/g)) {
        const range = new Range();
        range.setStart(node, match.index);
        range.setEnd(node, match.index + match[0].length);
        const box = range.getBoundingClientRect();
        out.push({ word: match[0], left: box.left, right: box.right, bottom: box.bottom });
      }
    }
    return out;
  });
}

/** The marked word's middle, where a right press finds it. */
async function pointOf(browser: WebdriverIO.Browser, word: string): Promise<{ x: number; y: number }> {
  return browser.execute((word: string) => {
    const range = [...(CSS.highlights.get("spelling") ?? [])]
      .map((marked) => {
        const range = new Range();
        range.setStart(marked.startContainer, marked.startOffset);
        range.setEnd(marked.endContainer, marked.endOffset);
        return range;
      })
      .find((r) => r.toString() === word)!;
    range.startContainer.parentElement!.scrollIntoView({ block: "center", behavior: "instant" });
    const box = range.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  }, word);
}

async function rightPress(browser: WebdriverIO.Browser, word: string): Promise<string[]> {
  const { x, y } = await pointOf(browser, word);
  await browser.action("pointer", { parameters: { pointerType: "mouse" } }).move({ x, y, origin: "viewport" }).down({ button: 2 }).up({ button: 2 }).perform();
  await (await browser.$("#spellingMenu")).waitForExist({ timeout: 10_000 });
  return texts(browser, "#spellingMenu li");
}

async function pick(browser: WebdriverIO.Browser, item: string): Promise<void> {
  const index = (await texts(browser, "#spellingMenu li")).indexOf(item);
  expect(index, item).toBeGreaterThanOrEqual(0);
  await (await browser.$$("#spellingMenu li"))[index].click();
  await (await browser.$("#spellingMenu")).waitForExist({ reverse: true, timeout: 10_000 });
}

const isRed = ([r, g, b]: [number, number, number]) => r > 150 && r - g > 80 && r - b > 80;

describe("spelling as the writer types", () => {
  it("marks the two misspelled words of a typed sentence once each is finished, and neither the other words nor the character's name", async () => {
    const { browser } = await startApp({ seed: seeded("") });
    await waitForEditor(browser);
    await caretToEnd(browser);

    // While the caret is still in it, the word is not judged.
    await typeText(browser, "Zorgon wanderred");
    await sleep(1000);
    expect(await markedWords(browser)).toEqual([]);
    await typeText(browser, " into the kitchn quietly. ");
    await waitForMarks(browser, ["wanderred", "kitchn"]);
    await sleep(1000);
    expect(await markedWords(browser)).toEqual(["wanderred", "kitchn"]);

    // The red line is drawn under those two words and under no other.
    const file = join(artifactFolder("spelling"), "1-marked.png");
    const boxes = await wordBoxes(browser);
    await browser.saveScreenshot(file);
    const shot = readPng(readFileSync(file));
    const underlined = boxes.filter(({ left, right, bottom }) => {
      let red = 0;
      for (let x = Math.ceil(left); x < right; x++) for (let y = Math.floor(bottom) - 4; y <= bottom + 3; y++) if (isRed(shot.at(x, y))) red++;
      return red > (right - left) / 3;
    });
    expect(boxes.map((box) => box.word)).toEqual(["Zorgon", "wanderred", "into", "the", "kitchn", "quietly"]);
    expect(underlined.map((box) => box.word)).toEqual(["wanderred", "kitchn"]);
  }, 120_000);

  it("offers suggestions on a right press; a suggestion replaces the word as one undo step; Ignore unmarks the word", async () => {
    const { browser, appData } = await startApp({ seed: seeded("Zorgon wanderred into the kitchn quietly.") });
    await waitForEditor(browser);
    await waitForMarks(browser, ["wanderred", "kitchn"]);

    const items = await rightPress(browser, "kitchn");
    await browser.saveScreenshot(join(artifactFolder("spelling"), "2-menu.png"));
    // Up to five suggestions, then the two choices, and nothing else.
    expect(items.slice(-2)).toEqual(["Add to Dictionary", "Ignore"]);
    const suggestions = items.slice(0, -2);
    expect(suggestions.length).toBeGreaterThan(0);
    expect(suggestions.length).toBeLessThanOrEqual(5);
    expect(suggestions).toContain("kitchen");

    await pick(browser, "kitchen");
    await waitFor("the replacement", async () => (await lastAction(browser)) === "Zorgon wanderred into the kitchen quietly." || undefined);
    await waitForMarks(browser, ["wanderred"]);

    await chord(browser, Key.Ctrl, "z");
    await waitFor("the undo", async () => (await lastAction(browser)) === "Zorgon wanderred into the kitchn quietly." || undefined);
    await waitForMarks(browser, ["wanderred", "kitchn"]);

    await rightPress(browser, "wanderred");
    await pick(browser, "Ignore");
    await waitForMarks(browser, ["kitchn"]);
    // Ignoring is for this script while it is open: nothing is stored.
    const user = readStore(settingsStorePath(appData, "e2e-writer"));
    expect(JSON.stringify(user.get("spelling") ?? null)).not.toContain("wanderred");
  }, 120_000);

  it("keeps a word added to the dictionary in the writer's own list, unmarked everywhere, also after a restart", async () => {
    let app = await startApp({ seed: seeded("Zorgon wanderred off. He wanderred back.", "They wanderred into the kitchn.") });
    await waitForEditor(app.browser);
    await waitForMarks(app.browser, ["wanderred", "wanderred", "wanderred", "kitchn"]);

    await rightPress(app.browser, "wanderred");
    await pick(app.browser, "Add to Dictionary");
    await waitForMarks(app.browser, ["kitchn"]);
    await waitFor("the stored word list", () => {
      const record = readStore(settingsStorePath(app.appData, "e2e-writer")).get("spelling") as { words?: string[] } | undefined;
      return record?.words?.includes("wanderred") || undefined;
    });

    await app.browser.$("#titlebar-close").click().catch(() => undefined);
    expect(await app.waitForExit()).toBe(0);
    app = await startApp({ again: app });
    await waitForEditor(app.browser);
    await waitForMarks(app.browser, ["kitchn"]);
    await sleep(1000);
    expect(await markedWords(app.browser)).toEqual(["kitchn"]);
  }, 120_000);

  it("stops and starts marking at once with the switch in the Document settings", async () => {
    const { browser } = await startApp({ seed: seeded("He wanderred off.") });
    await waitForEditor(browser);
    await waitForMarks(browser, ["wanderred"]);

    await (await browser.$("#settings")).click();
    await (await browser.$("#settingsMenu.visible")).waitForExist();
    expect(await texts(browser, "label[for=checkSpelling]")).toEqual(["Check spelling as you type"]);
    expect(await browser.execute(() => (document.getElementById("checkSpelling") as HTMLInputElement).checked)).toBe(true);
    await (await browser.$("label[for=checkSpelling]")).click();
    await waitForMarks(browser, []);
    await browser.execute(() => {
      const label = document.querySelector("label[for=checkSpelling]")!;
      const menu = document.getElementById("settingsMenu")!;
      menu.scrollTop += label.getBoundingClientRect().top - menu.clientHeight / 2;
    });
    await sleep(300);
    await browser.saveScreenshot(join(artifactFolder("spelling"), "3-settings-off.png"));
    await (await browser.$("#closeSettings")).click();
    await (await browser.$("#settingsMenu")).waitForExist({ reverse: true, timeout: 10_000 });

    await caretToEnd(browser);
    await typeText(browser, " The kitchn is empty. ");
    await sleep(1500);
    expect(await markedWords(browser)).toEqual([]);

    await (await browser.$("#settings")).click();
    await (await browser.$("#settingsMenu.visible")).waitForExist();
    await (await browser.$("label[for=checkSpelling]")).click();
    await waitForMarks(browser, ["wanderred", "kitchn"]);
  }, 120_000);
});
