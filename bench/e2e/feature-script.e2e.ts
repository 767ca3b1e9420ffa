// The generated 120-page script in the real web view: how long from handing
// the document to the editor until its paginated pages are painted, and how
// long a keystroke at the top of page 1 takes to commit. The page keeps
// performance marks (keydown, commit, paint); the figures come from them.
import { it } from "vitest";
import { featureScriptJSON } from "../../frontend/tests/fixtures/feature-script";
import { caretToStart, typeText, waitForEditor } from "../../tests/e2e/lib/editor";
import { sleep, waitFor } from "../../tests/e2e/lib/processes";
import { seedOfflineUser } from "../../tests/e2e/lib/app-data";
import { startApp } from "../../tests/e2e/lib/session";

const OPEN_RUNS = 3;
const KEYS = 40;

interface Mark {
  name: string;
  t: number;
  seq: number;
  pages: number;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

async function installMarks(browser: WebdriverIO.Browser): Promise<void> {
  await browser.execute(() => {
    type Editor = { registerUpdateListener(listener: () => void): () => void };
    const surface = document.getElementById("contentEditable") as (HTMLElement & { __lexicalEditor?: Editor }) | null;
    const editor = surface?.__lexicalEditor;
    if (!surface || !editor) throw new Error("no editor on the editable surface");
    let seq = 0;
    editor.registerUpdateListener(() => {
      const detail = { seq: ++seq, pages: surface.querySelectorAll(".page").length };
      performance.mark("tsl-commit", { detail });
      // The frame that shows this commit: the task after its animation frame.
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => performance.mark("tsl-paint", { detail });
        channel.port2.postMessage(null);
      });
    });
    surface.addEventListener("keydown", () => performance.mark("tsl-keydown", { detail: { seq, pages: 0 } }), true);
  });
}

async function readMarks(browser: WebdriverIO.Browser): Promise<Mark[]> {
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

/** Hands the document to the editor as a freshly opened editor gets it, and paginates it. */
async function openDocument(browser: WebdriverIO.Browser, text: string): Promise<void> {
  await browser.execute((text: string) => {
    performance.clearMarks();
    type Node = { __type: string; markDirty(): void };
    type State = { _nodeMap: Map<string, Node> };
    type Editor = {
      parseEditorState(text: string): State;
      setEditorState(state: State): void;
      getEditorState(): State;
      update(fn: () => void): void;
    };
    const editor = (document.getElementById("contentEditable") as HTMLElement & { __lexicalEditor: Editor })
      .__lexicalEditor;
    performance.mark("tsl-open", { detail: { seq: 0, pages: 0 } });
    editor.setEditorState(editor.parseEditorState(text));
    // A new editor's pagination plugin puts every node through its transforms
    // when it registers them; do the same for the document just set.
    editor.update(() => {
      for (const node of editor.getEditorState()._nodeMap.values()) if (node.__type !== "root") node.markDirty();
    });
  }, text);
}

/** Waits until no commit has come for a second and gives the marks. */
async function settled(browser: WebdriverIO.Browser): Promise<Mark[]> {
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

it("opens the 120-page script and types at the top of page 1", async () => {
  // A writer with a new script open; the generated one replaces its document.
  const { browser } = await startApp({ seed: (appData) => void seedOfflineUser(appData) });
  await waitForEditor(browser);
  await installMarks(browser);
  const text = JSON.stringify(featureScriptJSON());
  const elements = featureScriptJSON().root.children[0].children.length;

  const opens: number[] = [];
  let pages = 0;
  for (let run = 0; run < OPEN_RUNS; run++) {
    await openDocument(browser, text);
    const marks = await settled(browser);
    const open = marks.find((mark) => mark.name === "tsl-open")!;
    const commits = marks.filter((mark) => mark.name === "tsl-commit" && mark.t >= open.t);
    pages = commits.at(-1)?.pages ?? 0;
    // The first commit from which the page count stays final, and its frame.
    let first = commits.length - 1;
    while (first > 0 && commits[first - 1].pages === pages) first--;
    const paint = marks.find((mark) => mark.name === "tsl-paint" && mark.seq === commits[first].seq)!;
    opens.push(paint.t - open.t);
  }

  await caretToStart(browser);
  await sleep(500);
  await browser.execute(() => performance.clearMarks());
  for (let i = 0; i < KEYS; i++) {
    await typeText(browser, "abcdefghij"[i % 10]);
    await sleep(40);
  }
  const marks = await settled(browser);
  const first = await browser.execute(
    () => document.querySelector("#contentEditable .editor-element")?.textContent ?? "",
  );
  const typedAtTop = first.startsWith("abcdefghijabcdefghij");
  const commitTimes: number[] = [];
  const paintTimes: number[] = [];
  const keydowns = marks.filter((mark) => mark.name === "tsl-keydown");
  keydowns.forEach((key, i) => {
    const next = keydowns[i + 1]?.t ?? Infinity;
    const commit = marks.find((mark) => mark.name === "tsl-commit" && mark.t >= key.t && mark.t < next);
    if (!commit) return;
    commitTimes.push(commit.t - key.t);
    const paint = marks.find((mark) => mark.name === "tsl-paint" && mark.seq === commit.seq);
    if (paint) paintTimes.push(paint.t - key.t);
  });

  console.log(
    [
      `feature script: ${elements} elements laid out on ${pages} pages`,
      `  paginated first paint: ${opens.map(ms).join(", ")}; median ${ms(median(opens))} (goal: under 1500 ms)`,
      `  keystroke commit at the top of page 1: median ${ms(median(commitTimes))}, ` +
        `90th percentile ${ms(percentile(commitTimes, 90))}, max ${ms(Math.max(...commitTimes))} ` +
        `over ${commitTimes.length} of ${keydowns.length} keys (goal: under 16 ms)`,
      `  keystroke to its painted frame: median ${ms(median(paintTimes))}`,
      ...(typedAtTop ? [] : [`  (the keys did not land at the top of page 1: its first element reads "${first.slice(0, 40)}")`]),
    ].join("\n"),
  );
});
