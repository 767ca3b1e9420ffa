// A library of 300 screenplays in the real web view: how long from the
// library screen's mount until its 300 cards are painted, and the frame
// times while its card column scrolls from top to bottom.
import { it } from "vitest";
import { readStore, seedOfflineUser, settingsStorePath, writeStore } from "../../tests/e2e/lib/app-data";
import { waitFor } from "../../tests/e2e/lib/processes";
import { startApp } from "../../tests/e2e/lib/session";

const SCRIPTS = 300;
const RUNS = 3;

const ms = (value: number) => `${value.toFixed(1)} ms`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** From the next mount of the library: its mount, the cards in place, and their frame. */
async function recordMount(browser: WebdriverIO.Browser, cards: number): Promise<void> {
  await browser.execute((cards: number) => {
    const w = window as unknown as { __libraryTimes?: Record<string, number> };
    const times: Record<string, number> = (w.__libraryTimes = {});
    const observer = new MutationObserver(() => {
      if (times.mount === undefined && document.getElementById("profileRoot")) times.mount = performance.now();
      if (times.mount !== undefined && times.cards === undefined && document.querySelectorAll(".title-card").length >= cards) {
        times.cards = performance.now();
        observer.disconnect();
        // The frame that shows them: the task after its animation frame.
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => (times.paint = performance.now());
          channel.port2.postMessage(null);
        });
      }
    });
    // Already there: this run cannot see the mount.
    if (document.getElementById("profileRoot")) times.missed = 1;
    observer.observe(document.documentElement, { childList: true, subtree: true });
  }, cards);
}

/** Scrolls the card column to its end, 400 px a frame, and gives the frame intervals. */
async function scrollFrames(browser: WebdriverIO.Browser): Promise<number[]> {
  return browser.executeAsync((done: (frames: number[]) => void) => {
    const column = document.getElementById("left-container")!;
    column.scrollTop = 0;
    const frames: number[] = [];
    let last = performance.now();
    const step = (now: number) => {
      frames.push(now - last);
      last = now;
      if (column.scrollTop + column.clientHeight >= column.scrollHeight - 1) return done(frames.slice(1));
      column.scrollTop += 400;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

it("opens and scrolls a library of 300 screenplays", async () => {
  const app = await startApp({
    seed: (appData) => {
      const { userId, settings } = seedOfflineUser(appData, { record: { appView: "profile" } });
      const path = settingsStorePath(appData, userId);
      const entries: Record<string, unknown> = Object.fromEntries(readStore(path));
      for (let i = 0; i < SCRIPTS; i++) {
        const id = `B${String(i).padStart(11, "0")}`;
        const draft = structuredClone(settings);
        draft.baseId = id;
        draft.titlePage.title = `Screenplay ${(i * 7919) % 1000}`;
        draft.pageCount = (i % 120) + 0.5;
        entries[`settings.${id}`] = draft;
      }
      writeStore(path, entries);
    },
  });
  const { browser } = app;
  // The seeded script is one more card.
  const cards = SCRIPTS + 1;
  const ready = () =>
    browser.execute(
      (cards: number) => document.querySelectorAll(".title-card").length >= cards && !document.querySelector(".fullScreen"),
      cards,
    );
  await waitFor("the library", ready, 60_000, 200);

  const paints: number[] = [];
  const inPage: number[] = [];
  let missed = 0;
  for (let run = 0; run < RUNS; run++) {
    await browser.refresh();
    await recordMount(browser, cards);
    const times = await waitFor(
      "the library's cards",
      () =>
        browser.execute(() => {
          const t = (window as unknown as { __libraryTimes?: Record<string, number> }).__libraryTimes;
          return t && (t.missed || t.paint !== undefined) ? t : undefined;
        }),
      60_000,
      100,
    );
    if (times.missed) missed++;
    else {
      paints.push(times.paint - times.mount);
      inPage.push(times.cards - times.mount);
    }
  }
  await waitFor("the splash to go", ready, 60_000, 200);
  const frames = await scrollFrames(browser);

  console.log(
    [
      `library of ${cards} screenplays`,
      paints.length
        ? `  mount to the painted cards: ${paints.map(ms).join(", ")}; median ${ms(median(paints))} ` +
          `(cards in the page after ${ms(median(inPage))}, painted ${ms(median(paints) - median(inPage))} later)`
        : "  mount to the painted cards: not seen (the view mounted before the page could watch)",
      ...(missed ? [`  (${missed} of ${RUNS} runs mounted before the page could watch)`] : []),
      `  scrolling the card column: ${frames.length} frames, median ${ms(median(frames))}, longest ${ms(Math.max(...frames))}`,
    ].join("\n"),
  );
});
