// Performance marks kept by the page for the editor benchmarks: a mark at
// every keydown on the editable surface, at every editor commit, and at the
// frame that shows each commit. The figures are read from them.
import { waitFor } from "../../tests/e2e/lib/processes";

export interface Mark {
  name: string;
  t: number;
  seq: number;
  pages: number;
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/** The mean of the values between the first and the third quartile. */
export function middleMean(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.slice(Math.floor(sorted.length / 4), Math.ceil((sorted.length * 3) / 4));
  return middle.reduce((sum, value) => sum + value, 0) / Math.max(1, middle.length);
}

export const ms = (value: number) => `${value.toFixed(1)} ms`;

export async function installMarks(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    type Editor = { registerUpdateListener(listener: () => void): () => void };
    const surface = document.getElementById("contentEditable") as (HTMLElement & { __lexicalEditor?: Editor }) | null;
    const editor = surface?.__lexicalEditor;
    if (!surface || !editor) throw new Error("no editor on the editable surface");
    let seq = 0;
    // One channel for every frame: a port with a listener lives as long as
    // its channel, so a channel per commit would pile up for the whole run.
    const channel = new MessageChannel();
    channel.port1.onmessage = (event) => performance.mark("tsl-paint", { detail: event.data });
    editor.registerUpdateListener(() => {
      const detail = { seq: ++seq, pages: surface.querySelectorAll(".page").length };
      performance.mark("tsl-commit", { detail });
      // The frame that shows this commit (its start), then the task after it.
      requestAnimationFrame((start) => {
        performance.mark("tsl-frame", { detail, startTime: start });
        channel.port2.postMessage(detail);
      });
    });
    // From the moment the key came in, which a busy page may be slow to reach.
    surface.addEventListener("keydown", (event) => performance.mark("tsl-keydown", { detail: { seq, pages: 0 }, startTime: event.timeStamp }), true);
  });
}

export async function readMarks(browser: WebdriverIO.Browser): Promise<Mark[]> {
  return browser.execute(() =>
    performance
      .getEntriesByType("mark")
      .filter((mark) => mark.name.startsWith("tsl-"))
      .map((mark) => {
        const detail = (mark as PerformanceMark).detail as { seq?: number; pages?: number } | null;
        return { name: mark.name, t: mark.startTime, seq: detail?.seq ?? 0, pages: detail?.pages ?? 0 };
      }),
  );
}

/**
 * Per key: the time from its keydown to its commit, to the task after the
 * frame that shows that commit (`frames`: the page's work for the key) and to
 * the start of that frame (`starts`).
 */
export function keyTimes(marks: Mark[]): { keys: number; commits: number[]; frames: number[]; starts: number[] } {
  const commits: number[] = [];
  const frames: number[] = [];
  const starts: number[] = [];
  const frameStarts = new Map(marks.filter((mark) => mark.name === "tsl-frame").map((mark) => [mark.seq, mark]));
  const keydowns = marks.filter((mark) => mark.name === "tsl-keydown");
  const commitMarks = marks.filter((mark) => mark.name === "tsl-commit");
  const paints = new Map(marks.filter((mark) => mark.name === "tsl-paint").map((mark) => [mark.seq, mark]));
  let at = 0;
  keydowns.forEach((key, i) => {
    const next = keydowns[i + 1]?.t ?? Infinity;
    while (at < commitMarks.length && commitMarks[at].t < key.t) at++;
    const commit = commitMarks[at];
    if (!commit || commit.t >= next) return;
    commits.push(commit.t - key.t);
    const paint = paints.get(commit.seq);
    if (paint) frames.push(paint.t - key.t);
    const start = frameStarts.get(commit.seq);
    if (start) starts.push(start.t - key.t);
  });
  return { keys: keydowns.length, commits, frames, starts };
}

/** Waits until no commit has come for a second and gives the marks. */
export async function settled(browser: WebdriverIO.Browser): Promise<Mark[]> {
  let last = -1;
  let quietSince = Date.now();
  return waitFor(
    "the editor to settle",
    async () => {
      const marks = await readMarks(browser);
      const commits = marks.filter((mark) => mark.name === "tsl-commit").length;
      if (commits !== last) {
        last = commits;
        quietSince = Date.now();
        return undefined;
      }
      const lastCommit = marks.filter((mark) => mark.name === "tsl-commit").at(-1);
      const painted = lastCommit && marks.some((mark) => mark.name === "tsl-paint" && mark.seq === lastCommit.seq);
      return Date.now() - quietSince > 1000 && painted ? marks : undefined;
    },
    120_000,
    200,
  );
}

