// The generated 120-page script in the real web view: how long from handing
// the document to the editor until its paginated pages are painted, and how
// long a keystroke at the top of page 1 takes to commit. The page keeps
// performance marks (keydown, commit, paint); the figures come from them.
import { it } from "vitest";
import { featureScriptJSON } from "../../frontend/tests/fixtures/feature-script";
import { caretToStart, typeText, waitForEditor } from "../../tests/e2e/lib/editor";
import { sleep } from "../../tests/e2e/lib/processes";
import { seedOfflineUser } from "../../tests/e2e/lib/app-data";
import { startApp } from "../../tests/e2e/lib/session";
import { installMarks, keyTimes, median, ms, percentile, settled } from "./marks";

const OPEN_RUNS = 3;
const KEYS = 40;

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
  const { keys, commits: commitTimes, frames: paintTimes } = keyTimes(marks);

  console.log(
    [
      `feature script: ${elements} elements laid out on ${pages} pages`,
      `  paginated first paint: ${opens.map(ms).join(", ")}; median ${ms(median(opens))} (goal: under 1500 ms)`,
      `  keystroke commit at the top of page 1: median ${ms(median(commitTimes))}, ` +
        `90th percentile ${ms(percentile(commitTimes, 90))}, max ${ms(Math.max(...commitTimes))} ` +
        `over ${commitTimes.length} of ${keys} keys (goal: under 16 ms)`,
      `  keystroke to its painted frame: median ${ms(median(paintTimes))}`,
      ...(typedAtTop ? [] : [`  (the keys did not land at the top of page 1: its first element reads "${first.slice(0, 40)}")`]),
    ].join("\n"),
  );
});
