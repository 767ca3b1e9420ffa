// A writer at work on the 120-page script in the real application: the web
// process's memory per typed key over one long burst in the middle of the
// script (WebDriver keys), and a writing session of real key events from the
// X server at a writer's pace (new scenes at the end and in the middle, Tab
// and Enter between elements, saves, searches), minute by minute: the time
// from a key to the frame that shows it, the page's work per key, the web
// process's CPU and size; then the whole history undone and redone. Figures
// only, never a pass or a fail.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { describe, it } from "vitest";
import { featureScriptJSON } from "../../frontend/tests/fixtures/feature-script";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../../tests/e2e/lib/app-data";
import { Key, caretAtEndOfAction, chord, press, typeText, waitForEditor, waitForWholeScript } from "../../tests/e2e/lib/editor";
import { sleep } from "../../tests/e2e/lib/processes";
import { startApp, type AppSession } from "../../tests/e2e/lib/session";
import { windowOf } from "../../tests/e2e/lib/window-manager";
import { installMarks, keyTimes, median, middleMean, ms, percentile, readMarks } from "./marks";
import { findWebProcess, mb, memoryOf, type ProcessMemory } from "./web-process";

const BURST_KEYS = 1500;
const WARM_KEYS = 300;
/** Keys per WebDriver action: typed one after another, as fast as the page takes them. */
const CHUNK = 25;
/** Minutes of writing in the session, at a writer's pace of some 400 keys a minute. */
const SESSION_MINUTES = Number(process.env.TSL_SESSION_MINUTES ?? 30);
/** xdotool waits half its delay between a key going down and up, half before the next: some 150 ms a key. */
const KEY_DELAY_MS = 300;
/** Ctrl+Z presses after the session, then as many Ctrl+Y: past the whole history. */
const UNDO_KEYS = 700;
/** The session stops early past this size: the machine is shared. */
const SIZE_LIMIT_KB = 3 * 1024 * 1024;

const PROSE = (
  "She crosses to the window and waits, the letter still in her hand. Rain on the glass. " +
  "He looks up from the table, says nothing, and turns back to the coffee. The phone rings twice and stops. "
).split("");

/** `count` keys of plain prose, starting at `from` in the text. */
function prose(count: number, from = 0): string {
  let out = "";
  for (let i = 0; i < count; i++) out += PROSE[(from + i) % PROSE.length];
  return out;
}

async function typeChunked(browser: WebdriverIO.Browser, text: string): Promise<void> {
  for (let at = 0; at < text.length; at += CHUNK) await typeText(browser, text.slice(at, at + CHUNK));
}

function withFindRow(appData: string): void {
  const user = seedOfflineUser(appData, { document: featureScriptJSON() });
  const path = settingsStorePath(appData, user.userId);
  const entries = Object.fromEntries(readStore(path));
  const settings = entries[`settings.${user.scriptId}`] as Record<string, unknown>;
  settings.widgetStatus = { ...(settings.widgetStatus as object), findReplace: true };
  writeStore(path, entries);
}

/** Starts the application on the 120-page script and waits until all of it is in. */
async function openLongScript(): Promise<AppSession> {
  const app = await startApp({ seed: withFindRow });
  await waitForEditor(app.browser, 60_000);
  await waitForWholeScript(app.browser, 120);
  return app;
}

/**
 * The web process's size once it has been idle for a while: the page offers
 * no forced collection, so the engine's own collections in idle time and the
 * return of freed pages are waited for (the least of the readings).
 */
async function settledSize(web: number, idleMs = 10_000): Promise<ProcessMemory> {
  let least = memoryOf(web);
  for (let waited = 0; waited < idleMs; waited += 500) {
    await sleep(500);
    const now = memoryOf(web);
    if (now.rss < least.rss) least = now;
  }
  return least;
}

/** Puts the caret at the end of an action element in the second half of the script. */
async function caretInTheMiddle(browser: WebdriverIO.Browser): Promise<string> {
  const pages = await browser.execute(() => document.querySelectorAll("#contentEditable .page").length);
  const page = await caretAtEndOfAction(browser, Math.floor(pages / 2));
  if (page === 0) throw new Error("no action element in the second half of the script");
  return `page ${page} of ${pages}`;
}

async function caretAtTheEnd(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => document.getElementById("contentEditable")?.focus());
  await chord(browser, Key.Ctrl, Key.End);
  await sleep(200);
}

const kbPerKey = (grown: number, keys: number) => `${(grown / keys).toFixed(1)} KB`;

describe("a writer on the 120-page script", () => {
  it("types a burst of keys in the middle of the script: web process memory per key", async () => {
    const app = await openLongScript();
    const { browser } = app;
    const web = findWebProcess(app.pid());
    const opened = await settledSize(web);
    const where = await caretInTheMiddle(browser);

    await typeChunked(browser, prose(WARM_KEYS));
    const warm = await settledSize(web);
    const started = Date.now();
    await typeChunked(browser, prose(BURST_KEYS, WARM_KEYS));
    const seconds = (Date.now() - started) / 1000;
    const after = await settledSize(web);
    const landed = await browser.execute(
      (tail: string) => Array.from(document.querySelectorAll("#contentEditable .editor-element")).some((e) => (e.textContent ?? "").endsWith(tail)),
      prose(40, WARM_KEYS + BURST_KEYS - 40),
    );

    console.log(
      [
        `burst of ${BURST_KEYS} keys at the end of an action on ${where} (after ${WARM_KEYS} keys to warm up), ${seconds.toFixed(0)} s`,
        `  web process (RSS): ${mb(opened.rss)} after opening, ${mb(warm.rss)} warm, ${mb(after.rss)} after the burst` +
          ` (its own pages: ${mb(opened.own)}, ${mb(warm.own)}, ${mb(after.own)})`,
        `  memory per typed key once warm: ${kbPerKey(after.rss - warm.rss, BURST_KEYS)} (its own pages: ${kbPerKey(after.own - warm.own, BURST_KEYS)}) (goal: under 20 KB per key)`,
        ...(landed ? [] : ["  (the typed text was not found in the document)"]),
      ].join("\n"),
    );
  }, 900_000);

  it(`writes for ${SESSION_MINUTES} minutes with real key events, then undoes and redoes the whole history`, async () => {
    const app = await openLongScript();
    const { browser } = app;
    const web = findWebProcess(app.pid());
    const opened = await settledSize(web);
    await installMarks(browser);
    const keyboard = await realKeyboard(app);

    let scene = 0;
    let keysTyped = 0;
    // New scenes, an element at a time: the keys that reach it, then its text.
    // A scene: heading, action, a two-hander, action.
    const elements: [string[], string][] = [];
    const nextElement = () => {
      if (elements.length === 0) {
        scene += 1;
        const from = scene * 37;
        elements.push(
          [["Return", "Tab", "Tab"], `INT. ROOM ${scene} - NIGHT`],
          [["Return"], prose(170, from)],
          [["Return"], "MAYA"],
          [["Return"], prose(110, from + 170)],
          [["Return"], "THEO"],
          [["Return"], prose(130, from + 280)],
          [["Return", "Tab"], prose(140, from + 410)],
        );
      }
      const [reach, text] = elements.shift()!;
      keyboard.keys(...reach);
      keyboard.type(text);
      keysTyped += reach.length + text.length;
    };
    const search = async (term: string) => {
      await browser.$("#searchTerm").click();
      await browser.execute(() => ((document.getElementById("searchTerm") as HTMLInputElement).value = ""));
      await typeText(browser, term);
      await press(browser, Key.Enter);
      await sleep(300);
    };

    interface Minute {
      keys: number;
      commits: number[];
      starts: number[];
      works: number[];
      cpuMs: number;
      size: ProcessMemory;
    }
    const minutes: Minute[] = [];
    const started = Date.now();
    for (let minute = 1; minute <= SESSION_MINUTES; minute++) {
      await browser.execute(() => performance.clearMarks());
      // New scenes go at the end in even minutes and into the middle in odd ones.
      if (minute % 2 === 0) await caretAtTheEnd(browser);
      else await caretInTheMiddle(browser);
      keyboard.focus();
      const cpu = cpuMsOf(web);
      const until = Date.now() + 60_000;
      while (Date.now() < until) nextElement();
      keyboard.keys("ctrl+s");
      if (minute % 5 === 0) await search(["coffee", "letter", "window", "rain", "glass", "phone"][(minute / 5 - 1) % 6]);
      const { keys, commits, starts, frames } = keyTimes(await readMarks(browser));
      const cpuMs = cpuMsOf(web) - cpu;
      minutes.push({ keys, commits, starts, works: frames, cpuMs, size: await settledSize(web, 4_000) });
      if (minutes.at(-1)!.size.rss > SIZE_LIMIT_KB) break;
    }
    const sessionMinutes = (Date.now() - started) / 60_000;
    const pages = await browser.execute(() => document.querySelectorAll("#contentEditable .page").length);
    const afterSession = await settledSize(web);

    // The whole history back and forth, as fast as the keys repeat.
    await caretAtTheEnd(browser);
    keyboard.focus();
    let peak = memoryOf(web);
    const watch = setInterval(() => {
      const now = memoryOf(web);
      if (now.rss > peak.rss) peak = now;
    }, 250);
    const undoStart = Date.now();
    keyboard.repeat("ctrl+z", UNDO_KEYS);
    keyboard.repeat("ctrl+y", UNDO_KEYS);
    const undoSeconds = (Date.now() - undoStart) / 1000;
    await settledSize(web, 2_000);
    clearInterval(watch);
    const afterUndo = await settledSize(web);

    const all = (pick: (m: Minute) => number[]) => minutes.flatMap(pick);
    const first = minutes[0];
    const last = minutes.at(-1)!;
    const largest = minutes.reduce((a, b) => (b.size.rss > a.size.rss ? b : a)).size;
    const p90 = percentile(all((m) => m.starts), 90);
    const workRatio = median(last.works) / median(first.works);
    const middleRatio = middleMean(last.works) / middleMean(first.works);
    const cpuPerKey = (m: Minute) => m.cpuMs / Math.max(1, m.keys);
    const ratio = (value: number, goal: number) => `${value.toFixed(2)} (goal ≤ ${goal})`;
    console.log(
      [
        `writing session with real key events (xdotool): ${keysTyped} keys in ${minutes.length} minutes of typing (${sessionMinutes.toFixed(1)} real minutes), ${scene} new scenes, now ${pages} pages`,
        `  keys by minute: ${minutes.map((m) => m.keys).join(" ")}; key to its commit, median by minute: ${minutes.map((m) => median(m.commits).toFixed(1)).join(" ")} ms`,
        `  key to the frame that shows it: median ${ms(median(all((m) => m.starts)))}, 90th percentile ${ms(p90)} beside one frame, 16.7 ms: ratio ${ratio(p90 / 16.7, 1)}`,
        `    90th percentile by minute: ${minutes.map((m) => percentile(m.starts, 90).toFixed(0)).join(" ")} ms`,
        `  the page's work per key (keydown to the first task after that frame), median by minute: ${minutes.map((m) => median(m.works).toFixed(0)).join(" ")} ms`,
        `    last minute ${ms(median(last.works))} beside the first ${ms(median(first.works))}: ratio ${ratio(workRatio, 1.2)}`,
        // The engine gives times in whole milliseconds, so a median moves a whole step at a time.
        `    mean of the middle half by minute: ${minutes.map((m) => middleMean(m.works).toFixed(1)).join(" ")} ms; last beside the first: ${middleRatio.toFixed(2)}`,
        `  web process CPU per key by minute: ${minutes.map((m) => cpuPerKey(m).toFixed(0)).join(" ")} ms (last ${cpuPerKey(last).toFixed(1)} beside the first ${cpuPerKey(first).toFixed(1)})`,
        `  web process (RSS) by minute: ${minutes.map((m) => (m.size.rss / 1024).toFixed(0)).join(" ")} MB`,
        `    after opening ${mb(opened.rss)}, largest ${mb(largest.rss)}, after the session ${mb(afterSession.rss)}: ratio ${ratio(largest.rss / opened.rss, 1.5)}`,
        `  ${UNDO_KEYS} Ctrl+Z then ${UNDO_KEYS} Ctrl+Y in ${undoSeconds.toFixed(0)} s: largest ${mb(peak.rss)} (its own pages ${mb(peak.own)}), after ${mb(afterUndo.rss)}: ratio to after opening ${ratio(peak.rss / opened.rss, 2)}`,
      ].join("\n"),
    );
  }, 3_600_000 * 2);
});

/** The web process's CPU time so far (user and system), in ms. */
function cpuMsOf(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  // utime and stime, fields 14 and 15 of the line, in clock ticks of 10 ms.
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

interface Keyboard {
  /** Gives the application's window the keyboard. */
  focus(): void;
  /** Types the text a key at a time at the writer's pace. */
  type(text: string): void;
  /** Presses the keys in turn (xdotool names: "Return", "Tab", "ctrl+s"). */
  keys(...names: string[]): void;
  /** Presses one key many times, as fast as a held key repeats. */
  repeat(name: string, times: number): void;
}

/** Real key events on the display, through the X server, as a keyboard gives them. */
async function realKeyboard(app: AppSession): Promise<Keyboard> {
  const window = await windowOf(app.dir, app.pid(), "Tessolane Screenwriting");
  const xdotool = (...args: string[]) => execFileSync("xdotool", args, { stdio: "ignore" });
  return {
    focus: () => xdotool("windowfocus", "--sync", window),
    type: (text) => xdotool("type", "--delay", String(KEY_DELAY_MS), "--", text),
    keys: (...names) => {
      if (names.length > 0) xdotool("key", "--delay", String(KEY_DELAY_MS), "--", ...names);
    },
    repeat: (name, times) => xdotool("key", "--repeat", String(times), "--delay", "30", "--", name),
  };
}
