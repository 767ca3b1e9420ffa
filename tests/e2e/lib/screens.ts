// Finding, reading and pointing at what the screens show, and keeping
// screenshots of them for a person to look at.
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { runToEnd, runnerEnv, waitFor } from "./processes";

/** A folder of screenshots beside the executable (build/e2e-artifacts/<name>/). */
export function artifactFolder(name: string): string {
  const folder = join(dirname(runnerEnv("E2E_APP")), "e2e-artifacts", name);
  mkdirSync(folder, { recursive: true });
  return folder;
}

/** The old home of the screens' screenshots, beside the executable (build/screenshots/). */
export function screenshotFolder(): string {
  const folder = join(dirname(runnerEnv("E2E_APP")), "screenshots");
  mkdirSync(folder, { recursive: true });
  return folder;
}

/** Sets theme variables on the document root, as the application root does for a theme. */
export async function setRootVariables(browser: WebdriverIO.Browser, variables: Record<string, string>): Promise<void> {
  await browser.execute((variables: Record<string, string>) => {
    for (const [name, value] of Object.entries(variables)) document.documentElement.style.setProperty(name, value);
  }, variables);
}

/** The trimmed texts of every element the selector finds. */
export const texts = (browser: WebdriverIO.Browser, selector: string): Promise<string[]> =>
  browser.execute((selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent?.trim() ?? ""), selector);

/**
 * Clicks, as the mouse does, the first element that the selector finds whose
 * text starts with the given text. A screen that draws itself again between
 * finding and clicking leaves a stale element, so the two are tried again together.
 */
export async function clickText(browser: WebdriverIO.Browser, selector: string, text: string): Promise<void> {
  await waitFor(`${selector} "${text}"`, async () => {
    const found = (await texts(browser, selector)).findIndex((t) => t.startsWith(text));
    if (found < 0) return false;
    const element = (await browser.$$(selector))[found];
    const still = (e: HTMLElement, text: string) => (e.textContent ?? "").trim().startsWith(text);
    if (!element || !(await browser.execute(still, element as unknown as HTMLElement, text))) return false;
    await element.click();
    return true;
  });
}

/**
 * A point on the screen of the first element the selector finds whose text
 * starts with `text`: its centre, or with `down` the height fraction from its top.
 */
export async function screenPoint(browser: WebdriverIO.Browser, selector: string, text: string, down = 0.5): Promise<[number, number]> {
  const window = await browser.getWindowRect();
  const [x, y] = await browser.execute(
    (selector: string, text: string, down: number) => {
      const element = [...document.querySelectorAll(selector)].find((e) => (e.textContent ?? "").trim().startsWith(text))!;
      element.scrollIntoView({ block: "nearest" });
      const r = element.getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height * down];
    },
    selector,
    text,
    down,
  );
  return [Math.round(window.x + x), Math.round(window.y + y)];
}

/**
 * Drags with the real mouse, through the X server, as a writer does: the web
 * view then starts a native drag and the page gets the events of a real one.
 */
export async function drag(from: [number, number], to: [number, number]): Promise<void> {
  const [ax, ay] = from;
  const [bx, by] = to;
  const steps = [
    `mousemove ${ax} ${ay}`, "sleep 0.2", "mousedown 1", "sleep 0.2",
    `mousemove ${ax + 10} ${ay + 10}`, "sleep 0.2",
    `mousemove ${(ax + bx) >> 1} ${(ay + by) >> 1}`, "sleep 0.2",
    `mousemove ${bx} ${by}`, "sleep 0.3",
    `mousemove ${bx + 2} ${by + 2}`, "sleep 0.3", "mouseup 1",
  ];
  const done = await runToEnd("xdotool", steps.join(" ").split(" "), process.env, join(runnerEnv("E2E_WORK"), "drag"), 15_000);
  if (done.code !== 0) throw new Error(`dragging failed: ${done.stderr}`);
}

/** Waits until the application root shows the view ("login", "profile", "editor"), with the splash gone from above it. */
export async function waitForView(browser: WebdriverIO.Browser, view: string, timeoutMs = 40_000): Promise<void> {
  await waitFor(
    `the ${view} view without the splash`,
    () =>
      browser.execute(
        (view: string) => (document.getElementById("appRoot")?.dataset.view === view && !document.querySelector(".fullScreen")) || null,
        view,
      ),
    timeoutMs,
  );
}

/** The library on screen with its cards, and no splash over it. */
export async function waitForLibrary(browser: WebdriverIO.Browser, timeoutMs = 40_000): Promise<void> {
  await waitFor(
    "the library to be shown",
    () =>
      browser.execute(
        () => !!document.getElementById("profileRoot") && !document.querySelector(".fullScreen") && !!document.querySelector(".mini-title-card"),
      ),
    timeoutMs,
    200,
  );
}

/** The value of a theme variable on the document root, as the page computes it. */
export const rootVariable = (browser: WebdriverIO.Browser, name: string): Promise<string> =>
  browser.execute((name: string) => getComputedStyle(document.documentElement).getPropertyValue(name).trim().toUpperCase(), name);

/** What the application root shows: its view, and the splash over it with its status line. */
export interface SplashState {
  view: string;
  splash: boolean;
  opacity: string;
  status: string | null;
  white: string;
}

export function splashState(browser: WebdriverIO.Browser): Promise<SplashState | null> {
  return browser.execute(() => {
    const root = document.getElementById("appRoot");
    if (!root) return null;
    const splash = document.querySelector<HTMLElement>(".fullScreen");
    return {
      view: root.dataset.view ?? "",
      splash: !!splash,
      // The fade is carried by the content and the cover's colour together.
      opacity: splash ? getComputedStyle(splash.querySelector(".splashContent") ?? splash).opacity : "",
      status: splash?.querySelector("p")?.textContent ?? null,
      white: getComputedStyle(document.documentElement).getPropertyValue("--white").trim(),
    };
  });
}

/** Waits until the application root's state passes `test`, and gives that state. */
export async function untilSplash(
  browser: WebdriverIO.Browser,
  what: string,
  test: (state: SplashState) => boolean,
  timeoutMs = 20_000,
): Promise<SplashState> {
  return waitFor(what, async () => {
    const state = await splashState(browser);
    return state && test(state) ? state : undefined;
  }, timeoutMs, 50);
}
