// @vitest-environment jsdom
import { LexicalComposer } from "@lexical/react/LexicalComposer";
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { ContentEditable } from "@lexical/react/LexicalContentEditable";
import { LexicalErrorBoundary } from "@lexical/react/LexicalErrorBoundary";
import { RichTextPlugin } from "@lexical/react/LexicalRichTextPlugin";
import { act, cleanup, render } from "@testing-library/react";
import { $getRoot, $getSelection, $isNodeSelection, KEY_BACKSPACE_COMMAND, type LexicalEditor } from "lexical";
import { afterEach, describe, expect, it, vi } from "vitest";
import { EditorTheme } from "./editor-theme";
import { ScreenplayNodes } from "./index";
import type { PageNode } from "./page-node";

const text = (t: string) => ({ detail: 0, format: 0, mode: "normal", style: "", text: t, type: "text", version: 1 });
const element = (type: string, t: string) => ({
  children: [text(t)], direction: null, format: "", indent: 0, type: "screenplay_element", version: 1,
  element: type, lines: 1, notes: [], styles: { topMargin: 1 },
});
const doc = (...blocks: unknown[]) =>
  JSON.stringify({
    root: {
      children: [{ children: blocks, direction: null, format: "", indent: 0, type: "page", version: 1, number: 1, lines: 0, splitTop: false, splitBottom: false, contdCharacter: "" }],
      direction: null, format: "", indent: 0, type: "root", version: 1,
    },
  });
const dual = (entries: { element: string; html: string }[], json: unknown[], lines = 5) => ({
  type: "dual_dialogue", lines, screenplayElements: entries, screenplayElementsJSON: json,
});

async function show(state: string): Promise<{ editor: LexicalEditor; container: HTMLElement }> {
  let editor: LexicalEditor | null = null;
  function Capture() {
    [editor] = useLexicalComposerContext();
    return null;
  }
  const { container } = render(
    <LexicalComposer initialConfig={{ namespace: "test", nodes: [...ScreenplayNodes], theme: EditorTheme, editorState: state, onError: (e) => { throw e; } }}>
      <RichTextPlugin contentEditable={<ContentEditable />} ErrorBoundary={LexicalErrorBoundary} />
      <Capture />
    </LexicalComposer>,
  );
  await act(async () => {});
  return { editor: editor!, container };
}

function pageChildren(editor: LexicalEditor): string[] {
  return editor.getEditorState().read(() => ($getRoot().getFirstChild() as PageNode).getChildren().map((n) => n.getType()));
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("DualDialogueView", () => {
  it("shows the cue and speech left, the second cue and its speech right", async () => {
    const { container } = await show(
      doc(dual([], [element("character", "JANE"), element("dialogue", "Now."), element("character", "BOB"), element("parenthetical", "(low)"), element("dialogue", "Later.")])),
    );
    const columns = Array.from(container.querySelectorAll(".dual_container > .dual_col")).map((col) =>
      Array.from(col.children).map((entry) => `${entry.className}:${entry.innerHTML}`),
    );
    expect(columns).toEqual([
      ["dual_character:<span>JANE</span>", "dual_dialogue:<span>Now.</span>"],
      ["dual_character:<span>BOB</span>", "dual_parenthetical:<span>(low)</span>", "dual_dialogue:<span>Later.</span>"],
    ]);
  });

  it("shows a piece cut at a page end with (MORE) under the column that goes on, and a piece going on with (CONT'D)", async () => {
    const marked = (entry: ReturnType<typeof element>, split: string) => ({ ...entry, styles: { ...entry.styles, isSplit: true, split } });
    const { container } = await show(
      doc(
        dual([], [element("character", "JANE"), marked(element("dialogue", "Now"), "pre"), element("character", "BOB"), element("dialogue", "Done.")]),
        dual([], [marked(element("character", "JANE"), "post"), marked(element("dialogue", "then."), "post"), marked({ ...element("character", ""), children: [] }, "post"), marked({ ...element("dialogue", ""), children: [] }, "post")]),
      ),
    );
    const columns = Array.from(container.querySelectorAll(".dual_container > .dual_col")).map((col) =>
      Array.from(col.children).map((entry) => `${entry.className}:${entry.textContent}`),
    );
    expect(columns).toEqual([
      ["dual_character:JANE", "dual_dialogue:Now", "dual_more:(MORE)"],
      ["dual_character:BOB", "dual_dialogue:Done."],
      ["dual_character:JANE (CONT'D)", "dual_dialogue:then."],
      ["dual_character:", "dual_dialogue:"],
    ]);
  });

  it("shows two empty columns for fewer than four entries", async () => {
    const { container } = await show(doc(dual([], [element("character", "A"), element("character", "B"), element("dialogue", "Both!")])));
    expect(Array.from(container.querySelectorAll(".dual_col")).map((col) => col.childElementCount)).toEqual([0, 0]);
  });

  it("stores its measured height: 96 px at 16 px is 6 lines, stored as 7", async () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return { height: this.classList.contains("dual_container") ? 96 : 0 } as DOMRect;
    });
    const computed = window.getComputedStyle.bind(window);
    vi.spyOn(window, "getComputedStyle").mockImplementation((el) => ({ ...computed(el), fontSize: "16px" }) as CSSStyleDeclaration);
    const { editor } = await show(doc(dual([], [element("character", "A"), element("dialogue", "x"), element("character", "B"), element("dialogue", "y")])));
    await act(async () => {});
    const stored = JSON.parse(JSON.stringify(editor.getEditorState())).root.children[0].children[0];
    expect(stored.lines).toBe(7);
  });

  it("never puts stored HTML into the page: only text, in the editor's own tags", async () => {
    const hostile = [
      { element: "character", html: '<img src="x" onerror="globalThis.pwned = 1"><span class="editor-text-bold evil" onclick="globalThis.pwned = 2">JANE</span>' },
      { element: "dialogue", html: "<script>globalThis.pwned = 3</script><em>Run</em><iframe src=\"javascript:globalThis.pwned = 4\"></iframe>" },
      { element: "character", html: "<svg><a href=\"javascript:alert(1)\">BOB</a></svg><b>BOB</b>" },
      { element: "dialogue", html: '<span style="color: #FFF;background:url(http://127.0.0.1:9/beacon)">Go</span>' },
    ];
    const { container } = await show(doc(dual(hostile, [])));
    const view = container.querySelector(".dual_container")!;
    expect(view.querySelectorAll("img, script, iframe, svg, a, b").length).toBe(0);
    expect(Array.from(view.querySelectorAll("*")).flatMap((el) => el.getAttributeNames()).filter((name) => name.startsWith("on"))).toEqual([]);
    expect(Array.from(view.querySelectorAll(".dual_col > div")).map((entry) => entry.innerHTML)).toEqual([
      '<strong class="editor-text-bold">JANE</strong>',
      '<em class="editor-text-italic">Run</em>',
      "",
      '<span style="color: #FFF;">Go</span>',
    ]);
    expect((globalThis as { pwned?: number }).pwned).toBeUndefined();
  });

  it("shows markup typed into a speech as text", async () => {
    const { container } = await show(
      doc(dual([], [element("character", "<img src=x onerror=alert(1)>"), element("dialogue", "a"), element("character", "B"), element("dialogue", "b")])),
    );
    const cue = container.querySelector(".dual_character")!;
    expect(cue.querySelector("img")).toBeNull();
    expect(cue.textContent).toBe("<img src=x onerror=alert(1)>");
  });
});

describe("selecting and deleting blocks", () => {
  it("selects a page break on click and removes it with Backspace", async () => {
    const { editor, container } = await show(doc(element("action", "Before."), { type: "page_break", lines: 2 }, element("action", "After.")));
    const block = container.querySelector(".page-break") as HTMLElement;
    await act(async () => block.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect(
      editor.getEditorState().read(() => {
        const selection = $getSelection();
        return $isNodeSelection(selection) ? selection.getNodes().map((n) => n.getType()) : null;
      }),
    ).toEqual(["page_break"]);

    await act(async () => {
      editor.dispatchCommand(KEY_BACKSPACE_COMMAND, new KeyboardEvent("keydown", { key: "Backspace" }));
    });
    expect(pageChildren(editor)).toEqual(["screenplay_element", "screenplay_element"]);
  });

  it("flips a block's selection on each click; Shift+click adds to the selection", async () => {
    const { editor, container } = await show(doc({ type: "page_break", lines: 2 }, element("action", "x"), { type: "page_break", lines: 2 }));
    const [first, second] = Array.from(container.querySelectorAll(".page-break")) as HTMLElement[];
    const selected = () =>
      editor.getEditorState().read(() => {
        const selection = $getSelection();
        return $isNodeSelection(selection) ? selection.getNodes().length : 0;
      });
    await act(async () => first.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    await act(async () => second.dispatchEvent(new MouseEvent("click", { bubbles: true, shiftKey: true })));
    expect(selected()).toBe(2);
    // Without Shift the selection is emptied, then the block's own state flips.
    await act(async () => second.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect(selected()).toBe(0);
    await act(async () => second.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect(selected()).toBe(1);
    await act(async () => second.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect(selected()).toBe(0);
  });
});
