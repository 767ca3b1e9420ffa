// @vitest-environment jsdom
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { $getRoot, $getSelection, $isRangeSelection, type LexicalEditor } from "lexical";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditorScreen } from "../../editor/EditorRoot";
import { $nodeAt, $selectRange, caret, edit, read, stubTextEncoder } from "../../editor/test-kit";
import { updateCharactersFromCues } from "../../library/characters";
import { createScreenplay, openScript } from "../../library/scripts";
import { newScriptSettings, type ScriptSettings } from "../../records/script-settings";
import { settle, signedInUser } from "../../storage/test-support";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext, type OpenScriptSettings } from "../settings-context";
import { EditorWorkspace } from "../workspace/EditorWorkspace";
import { shownHit } from "../workspace/search-mark";

// jsdom scrolls nothing.
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};

beforeEach(stubTextEncoder);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const run = (t: string) => ({ detail: 0, format: 0, mode: "normal", style: "", text: t, type: "text", version: 1 });
const el = (type: string, t: string) => ({
  children: t === "" ? [] : [run(t)], direction: null, format: "", indent: 0, type: "screenplay_element", version: 1,
  element: type, lines: 1, notes: [], styles: { topMargin: type === "dialogue" ? 0 : 1 },
});
const documentText = (...children: unknown[]) =>
  JSON.stringify({
    root: {
      type: "root", version: 1, direction: null, format: "", indent: 0,
      children: [{ type: "page", version: 1, direction: null, format: "", indent: 0, number: 1, lines: 0, splitTop: false, splitBottom: false, contdCharacter: "", children }],
    },
  });

async function show(initialText: string, settings: ScriptSettings = newScriptSettings()): Promise<{ editor: LexicalEditor; container: HTMLElement }> {
  let editor!: LexicalEditor;
  function Capture() {
    [editor] = useLexicalComposerContext();
    return null;
  }
  const s = { ...settings, widgetStatus: { ...settings.widgetStatus, findReplace: true } } as OpenScriptSettings;
  const { container } = render(
    <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, s, updateS: vi.fn() }}>
      <EditorScreen initialText={initialText}>
        <EditorWorkspace />
        <Capture />
      </EditorScreen>
    </SettingsContext.Provider>,
  );
  await act(settle);
  return { editor, container };
}

// The hit drawn over the page; the text itself never carries a mark.
const marks = (editor: LexicalEditor) => {
  expect(JSON.stringify(editor.getEditorState().toJSON())).not.toMatch(/"format":(16|17)\b/);
  const hit = shownHit();
  return hit ? [`${hit.key}:${hit.range.toString()}`] : [];
};

describe("find and replace", () => {
  const ui = (container: HTMLElement) => ({
    count: () => container.querySelector("#words label span")!.textContent,
    message: () => container.querySelector<HTMLElement>("#replaceMessage")!,
    // The marks are cleared in an update that commits a moment later.
    find: (text: string) => act(async () => void fireEvent.change(container.querySelector("#searchTerm")!, { target: { value: text } })),
    replaceWith: (text: string) => fireEvent.change(container.querySelector("#replaceTerm")!, { target: { value: text } }),
    click: (selector: string) => act(() => void fireEvent.click(container.querySelector(`#words ${selector}`)!)),
  });

  it("steps through overlapping hits and goes back with previous", async () => {
    await signedInUser();
    const { editor, container } = await show(documentText(el("action", "AAA")));
    const w = ui(container);
    await w.find("aa");
    w.click(".search-prev");
    expect(w.count()).toBe("1 of 2");
    expect(marks(editor).map((m) => m.split(":")[1])).toEqual(["AA"]);
    w.click(".search-next");
    expect(w.count()).toBe("2 of 2");
    w.click(".search-next");
    expect(w.count()).toBe("1 of 2");
    w.click(".search-prev");
    expect(w.count()).toBe("2 of 2");
    expect(marks(editor).map((m) => m.split(":")[1])).toEqual(["AA"]);
    // Typing into the marked hit takes the mark away.
    const shown = shownHit()!;
    edit(editor, () => {
      const run = $getRoot().getAllTextNodes().find((r) => r.getParentOrThrow().getKey() === shown.key)!;
      run.select(shown.index + 1, shown.index + 1);
      run.spliceText(shown.index + 1, 0, "b", true);
    });
    await act(async () => {});
    expect(marks(editor)).toEqual([]);
    expect(read(editor, () => $getRoot().getTextContent())).toBe("AAbA");
    // Typing into the field takes the mark away at once, and counts the new term.
    w.click(".search-next");
    expect(marks(editor)).not.toEqual([]);
    await w.find("a");
    expect(marks(editor)).toEqual([]);
    expect(w.count()).toBe("0 of 3");
    await w.find("zz");
    w.click(".search-next");
    expect(w.count()).toBe("");
  });

  it("replaces the third of five hits, then all, and counts as it goes", async () => {
    await signedInUser();
    const { editor, container } = await show(documentText(el("action", "cat cat cat"), el("action", "Cat. cat.")));
    const w = ui(container);
    await w.find("cat");
    for (let i = 0; i < 3; i++) w.click(".search-next");
    expect(w.count()).toBe("3 of 5");
    w.replaceWith("dog");
    w.click(".replace-one");
    expect(w.message().textContent).toBe("Replaced 1/5");
    expect(w.message().style.opacity).toBe("1");
    expect(w.count()).toBe("3 of 4");
    expect(read(editor, () => $getRoot().getTextContent())).toContain("cat cat dog");
    expect(marks(editor).map((m) => m.split(":")[1])).toEqual(["Cat"]);

    w.replaceWith("mouse");
    w.click(".replace-all");
    expect(w.message().textContent).toBe("Replaced 4/4");
    expect(w.count()).toBe("");
    const elements = read(editor, () => $getRoot().getAllTextNodes().map((r) => r.getParentOrThrow().getTextContent()));
    expect([...new Set(elements)]).toEqual(["mouse mouse dog", "mouse. mouse."]);
    w.click(".replace-one");
    expect(read(editor, () => $getRoot().getTextContent())).not.toContain("cat");
    await waitFor(() => expect(w.message().style.opacity).toBe("0"), { timeout: 3000 });
  });

  it("shows only the find part on a locked draft, where searching still marks", async () => {
    await signedInUser();
    const { editor, container } = await show(documentText(el("action", "A door.")), { ...newScriptSettings(), locked: true });
    expect(container.querySelector("#replaceTerm")).toBeNull();
    await ui(container).find("door");
    ui(container).click(".search-next");
    expect(marks(editor).map((m) => m.split(":")[1])).toEqual(["door"]);
  });
});

describe("suggestions", () => {
  const options = (container: HTMLElement) => Array.from(container.querySelectorAll("#optionSelect li")).map((li) => li.textContent);
  const type = (editor: LexicalEditor, text: string) =>
    edit(editor, () => {
      const selection = $getSelection();
      if ($isRangeSelection(selection)) selection.insertText(text);
    });

  it("offers the registry's names in a cue and takes one with the keyboard", async () => {
    await signedInUser();
    const [id] = await createScreenplay();
    await openScript(id).catch(() => {});
    await updateCharactersFromCues([
      { content: "JOHN", key: "x1" },
      { content: "JOHNNY", key: "x2" },
    ]);
    const { editor, container } = await show(documentText(el("action", "He waits."), el("character", "")));
    edit(editor, () => $selectRange([$nodeAt(0, 1), 0]));
    type(editor, "JO");
    await waitFor(() => expect(options(container)).toEqual(["JOHN", "JOHNNY"]));

    fireEvent.keyDown(window, { key: "ArrowDown" });
    fireEvent.keyDown(window, { key: "ArrowDown" });
    fireEvent.keyDown(window, { key: "ArrowDown" });
    expect(document.activeElement!.textContent).toBe("JOHN");
    fireEvent.keyDown(window, { key: "ArrowUp" });
    expect(document.activeElement!.textContent).toBe("JOHNNY");
    await act(async () => void fireEvent.keyDown(document.activeElement!, { key: "Enter" }));
    expect(container.querySelector("#optionSelect")).toBeNull();
    expect(caret(editor)).toBe("character:JOHNNY@6");

    type(editor, " (v");
    await waitFor(() => expect(options(container)).toEqual(["(V.O.)"]));
    await act(async () => void fireEvent.click(container.querySelector("#optionSelect li")!));
    expect(caret(editor)).toBe("character:JOHNNY (V.O.)@13");
  });

  it("offers prefixes in an empty heading, narrows them, and hides when the caret leaves or on Escape", async () => {
    await signedInUser();
    const { editor, container } = await show(documentText(el("scene", "INT. KITCHEN - DAY"), el("action", "Steam."), el("scene", "")));
    edit(editor, () => $selectRange([$nodeAt(0, 2), 0]));
    // A change to the empty heading starts its timer.
    edit(editor, () => $nodeAt(0, 2).markDirty());
    await waitFor(() => expect(options(container)).toEqual(["INT. ", "EXT. "]));
    type(editor, "e");
    await waitFor(() => expect(options(container)).toEqual(["EXT. "]));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(options(container)).toEqual([]);

    type(editor, "xt. k");
    await waitFor(() => expect(options(container)).toEqual(["KITCHEN"]));
    await act(async () => void fireEvent.click(container.querySelector("#optionSelect li")!));
    expect(caret(editor)).toBe("scene:ext. KITCHEN - @15");

    type(editor, "n");
    await waitFor(() => expect(options(container)).toEqual(["NIGHT"]));
    edit(editor, () => $selectRange([$nodeAt(0, 1), 0]));
    expect(options(container)).toEqual([]);
  });
});
