// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { $dfs } from "@lexical/utils";
import { type LexicalEditor, type TextNode } from "lexical";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { $isScreenplayElementNode, type ScreenplayElementNode } from "../../document";
import { $page, $setPages } from "../../document/test-editor";
import { $nodeAt, $selectRange, edit, mountEditor, outline, read, stubTextEncoder } from "../../editor/test-kit";
import { listCharacters, updateCharactersFromCues } from "../../library/characters";
import { createScreenplay, openScript } from "../../library/scripts";
import { newScriptSettings, type ScriptSettings } from "../../records/script-settings";
import { settle, signedInUser } from "../../storage/test-support";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext } from "../settings-context";
import { CharactersWidget } from "./CharactersWidget";
import { FormattingWidget } from "./FormattingWidget";
import { NotebookWidget } from "./NotebookWidget";
import { ScenesWidget } from "./ScenesWidget";
import type { WorkspaceNode } from "../workspace/selection";
import type { SceneItem } from "../workspace/widget-props";

beforeEach(stubTextEncoder);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function editorWith(settings: ScriptSettings, ...elements: [string, string][]): Promise<LexicalEditor> {
  const { editor } = await mountEditor(settings);
  edit(editor, () => $setPages($page(1, ...(elements as never[]))));
  return editor;
}

const locked = () => ({ ...newScriptSettings(), locked: true });
const nodeAt = (editor: LexicalEditor, child: number) => read(editor, () => $nodeAt(0, child).getLatest() as WorkspaceNode);
const click = (element: Element | null) =>
  act(async () => {
    fireEvent.click(element!);
  });
const button = (container: Element, label: string, scope = "") => container.querySelector(`${scope} [aria-label="${label}"]`);
const notesOf = (editor: LexicalEditor, child: number) => read(editor, () => ($nodeAt(0, child) as ScreenplayElementNode).getNotes());

describe("NotebookWidget", () => {
  it("adds a note even with empty text, keeps the edit mode on the note across remounts and saves, then edits and deletes", async () => {
    const editor = await editorWith(newScriptSettings(), ["action", "Rain."]);
    const node = nodeAt(editor, 0);
    const first = render(<NotebookWidget editor={editor} node={node} locked={false} />);
    await click(button(first.container, "Add"));
    expect(notesOf(editor, 0).map((note) => note.text)).toEqual([""]);

    const add = first.container.querySelector<HTMLTextAreaElement>(".add-note textarea")!;
    add.value = "Call back";
    await click(button(first.container, "Add"));
    expect(add.value).toBe("");
    await click(first.container.querySelectorAll('[aria-label="Edit"]')[1]);
    expect(notesOf(editor, 0).map((note) => [note.text, note.edit, note.delete])).toEqual([["", false, false], ["Call back", true, false]]);
    // Stored with the document, and shown again by a fresh widget.
    expect(JSON.stringify(editor.getEditorState().toJSON())).toContain('"edit":true');
    first.unmount();
    const { container } = render(<NotebookWidget editor={editor} node={node} locked={false} />);
    const editing = container.querySelector<HTMLTextAreaElement>("#notes li:nth-child(2) textarea")!;
    expect(editing.value).toBe("Call back");

    editing.value = "Call back at noon";
    await click(button(container, "Confirm"));
    expect(notesOf(editor, 0).map((note) => [note.text, note.edit])).toEqual([["", false], ["Call back at noon", false]]);
    expect(container.querySelector("#notes li:nth-child(2) p")!.textContent).toBe("Call back at noon");

    await click(container.querySelectorAll('[aria-label="Delete"]')[0]);
    expect(notesOf(editor, 0)[0].delete).toBe(true);
    await click(button(container, "Confirm"));
    expect(notesOf(editor, 0).map((note) => note.text)).toEqual(["Call back at noon"]);
  });

  it("swaps a note with bold element text, which the note takes as plain text; a locked draft shows its notes read-only", async () => {
    const editor = await editorWith(newScriptSettings(), ["action", "Loud words."]);
    edit(editor, () => {
      (($nodeAt(0, 0) as ScreenplayElementNode).getFirstChild() as TextNode).toggleFormat("bold");
      ($nodeAt(0, 0) as ScreenplayElementNode).addNote({ id: "1", text: "Quiet words." });
    });
    const { container, rerender } = render(<NotebookWidget editor={editor} node={nodeAt(editor, 0)} locked={false} />);
    await click(button(container, "Swap"));
    expect(outline(editor)).toEqual([["action:Quiet words."]]);
    expect(read(editor, () => (($nodeAt(0, 0) as ScreenplayElementNode).getFirstChild() as TextNode).getFormat())).toBe(0);
    expect(notesOf(editor, 0).map((note) => note.text)).toEqual(["Loud words."]);

    rerender(<NotebookWidget editor={editor} node={nodeAt(editor, 0)} locked={true} />);
    expect(button(container, "Swap")).toBeNull();
    // Nothing of a locked draft is stored: a note changed there would be lost.
    expect(button(container, "Edit")).toBeNull();
    expect(button(container, "Add")).toBeNull();
    expect(container.querySelector("#notes li p")).not.toBeNull();
  });
});

function sceneList(editor: LexicalEditor): SceneItem[] {
  return read(editor, () =>
    $dfs()
      .map(({ node }) => node)
      .filter((node): node is ScreenplayElementNode => $isScreenplayElementNode(node) && node.getElement() === "scene")
      .map((node) => ({ text: node.getTextContent().toUpperCase(), key: node.getKey() })),
  );
}

function dragEvent(type: string, clientY = 0): Event {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientY });
  Object.defineProperty(event, "dataTransfer", { value: { setData: () => {}, effectAllowed: "" } });
  return event;
}

describe("ScenesWidget", () => {
  const script: [string, string][] = [
    ["action", "Before any scene."],
    ["scene", "int. hall - day"],
    ["action", "Quiet."],
    ["scene", "ext. roof - night"],
    ["action", "Wind."],
  ];

  it("numbers the headings and marks the scene the active element is in, none before the first", async () => {
    const editor = await editorWith(newScriptSettings(), ...script);
    const list = sceneList(editor);
    const { container, rerender } = render(<ScenesWidget editor={editor} sceneList={list} activeNode={nodeAt(editor, 4)} locked={false} />);
    const items = () => Array.from(container.querySelectorAll("#scenes li"));
    expect(items().map((li) => [li.textContent, li.className])).toEqual([["1. INT. HALL - DAY", ""], ["2. EXT. ROOF - NIGHT", "active"]]);
    rerender(<ScenesWidget editor={editor} sceneList={list} activeNode={nodeAt(editor, 2)} locked={false} />);
    expect(items().map((li) => li.className)).toEqual(["active", ""]);
    rerender(<ScenesWidget editor={editor} sceneList={list} activeNode={nodeAt(editor, 0)} locked={false} />);
    expect(container.querySelector(".active")).toBeNull();
  });

  it("drags a scene below the next one's middle and moves it with its elements; locked items do not drag", async () => {
    const editor = await editorWith(newScriptSettings(), ...script);
    const { container, rerender } = render(<ScenesWidget editor={editor} sceneList={sceneList(editor)} activeNode={null} locked={false} />);
    const [hall, roof] = Array.from(container.querySelectorAll("#scenes li"));
    roof.getBoundingClientRect = () => ({ top: 100, height: 32 }) as DOMRect;
    act(() => void hall.dispatchEvent(dragEvent("dragstart")));
    expect(hall.className).toBe("dragged");
    const over = dragEvent("dragover", 120);
    act(() => void roof.dispatchEvent(over));
    expect(over.defaultPrevented).toBe(true);
    expect(Array.from(container.querySelectorAll("#scenes li")).map((li) => li.textContent)).toEqual(["2. EXT. ROOF - NIGHT", "1. INT. HALL - DAY"]);
    act(() => void hall.dispatchEvent(dragEvent("dragend")));
    await act(settle);
    expect(outline(editor)[0].map((entry) => entry.split(":")[1])).toEqual(["Before any scene.", "ext. roof - night", "Wind.", "int. hall - day", "Quiet."]);

    rerender(<ScenesWidget editor={editor} sceneList={sceneList(editor)} activeNode={null} locked={true} />);
    expect(Array.from(container.querySelectorAll("#scenes li")).map((li) => [li.textContent, li.getAttribute("draggable")])).toEqual([
      ["1. EXT. ROOF - NIGHT", "false"],
      ["2. INT. HALL - DAY", "false"],
    ]);
  });
});

describe("CharactersWidget", () => {
  async function scriptWithCues(settings: ScriptSettings): Promise<LexicalEditor> {
    await signedInUser();
    const [id] = await createScreenplay();
    await openScript(id).catch(() => {});
    const editor = await editorWith(settings, ["character", "Jane"], ["dialogue", "Hi."], ["character", "JANE (V.O.)"], ["dialogue", "Bye."], ["character", "BOB"]);
    const cues = read(editor, () =>
      [0, 2, 4].map((child) => ({ content: $nodeAt(0, child).getTextContent(), key: $nodeAt(0, child).getKey() })),
    );
    await updateCharactersFromCues(cues);
    return editor;
  }

  async function show(editor: LexicalEditor, isLocked: boolean) {
    const list = (await listCharacters()).map((entry) => ({ ...entry, keys: [] }));
    const view = render(<CharactersWidget editor={editor} characterList={list} locked={isLocked} />);
    await act(settle);
    const row = (text: string) => Array.from(view.container.querySelectorAll("#characters > li")).find((li) => li.querySelector(".character-name")!.textContent === text)!;
    return { ...view, row };
  }

  it("renames a character in the registry and in every cue; a blank name keeps both", async () => {
    const editor = await scriptWithCues(newScriptSettings());
    const { container, row } = await show(editor, false);
    expect(Array.from(container.querySelectorAll(".character-name")).map((span) => span.textContent)).toEqual(["ADD NEW", "BOB", "JANE"]);
    await click(row("JANE").querySelector(".dropdownBtn"));
    expect(row("JANE").className).toBe("active");
    await click(button(row("JANE"), "Edit"));
    const input = row("JANE").querySelector("input")!;
    input.value = "  ";
    await click(button(row("JANE"), "Confirm"));
    await act(settle);
    expect(outline(editor)[0].filter((entry) => entry.startsWith("character"))).toEqual(["character:Jane", "character:JANE (V.O.)", "character:BOB"]);

    await click(button(row("JANE"), "Edit"));
    row("JANE").querySelector("input")!.value = "Janet";
    // Leaving the bio field for the confirm button stores both.
    const bio = row("JANE").querySelector("textarea")!;
    bio.value = "Pilot.";
    fireEvent.blur(bio);
    await click(button(row("JANE"), "Confirm"));
    await act(settle);
    expect(outline(editor)[0].filter((entry) => entry.startsWith("character"))).toEqual(["character:Janet", "character:Janet (V.O.)", "character:BOB"]);
    expect((await listCharacters()).map((entry) => [entry.name, entry.bio]).sort()).toEqual([["BOB", ""], ["Janet", "Pilot."]]);
    expect(row("JANET").className).toBe("active");
  });

  it("on a locked draft shows no add row and no edit or delete, yet saves a bio on leaving its field", async () => {
    const editor = await scriptWithCues(locked());
    const { container, row } = await show(editor, true);
    expect(container.querySelector(".new")).toBeNull();
    await click(row("BOB").querySelector(".dropdownBtn"));
    expect(button(row("BOB"), "Edit")).toBeNull();
    expect(button(row("BOB"), "Delete")).toBeNull();
    expect(button(row("BOB"), "Next")).not.toBeNull();
    const bio = row("BOB").querySelector("textarea")!;
    bio.value = "  The neighbour. ";
    act(() => void fireEvent.blur(bio));
    await act(settle);
    expect((await listCharacters()).find((entry) => entry.name === "BOB")!.bio).toBe("The neighbour.");
  });
});

describe("FormattingWidget", () => {
  function show(editor: LexicalEditor, node: WorkspaceNode | null, flags: Partial<Record<"isHighlight", boolean>> = {}, settings = newScriptSettings()) {
    const updateS = vi.fn();
    const view = render(
      <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, s: settings, updateS }}>
        <FormattingWidget editor={editor} node={node} isBold={false} isItalic={false} isUnderline={false} isStrikethrough={false} isHighlight={flags.isHighlight ?? false} />
      </SettingsContext.Provider>,
    );
    return { ...view, updateS };
  }

  it("shows a custom element's settings and stores clamped margins and the blank line above", async () => {
    const editor = await editorWith(newScriptSettings(), ["action", "Plain."], ["custom", "Aside."]);
    const { container, rerender } = show(editor, nodeAt(editor, 0));
    expect(container.querySelector(".formatting-widget")!.className).toBe("formatting-widget");
    rerender(
      <FormattingWidget editor={editor} node={nodeAt(editor, 1)} isBold={false} isItalic={false} isUnderline={false} isStrikethrough={false} isHighlight={false} />,
    );
    expect(container.querySelector(".formatting-widget")!.className).toBe("formatting-widget overexpanded");
    const styles = () => read(editor, () => ($nodeAt(0, 1) as ScreenplayElementNode).getStyles());
    const left = container.querySelector<HTMLInputElement>("#leftMargin")!;
    for (const [typed, stored] of [["7", 5], ["2.346", 2.35], ["-1", 0], [".5", 0.5], ["", 0]] as const) {
      await act(async () => void fireEvent.change(left, { target: { value: typed } }));
      await act(async () => void fireEvent.blur(left));
      expect(styles().marginLeft).toBe(stored);
    }
    await click(container.querySelector("#lineAbove"));
    await click(button(container, "Align center"));
    expect(styles()).toMatchObject({ topMargin: 0, align: "center", marginLeft: 0, marginRight: 0 });
    expect(button(container, "Align center")!.className).toBe("icon-circle active");
    expect((container.querySelector("#lineAbove") as HTMLInputElement).checked).toBe(false);
  });

  it("picks a colour into the settings without touching the text, and highlights or clears with the button", async () => {
    const editor = await editorWith(newScriptSettings(), ["action", "Some words."]);
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0], [$nodeAt(0, 0), 4]));
    const settings = { ...newScriptSettings(), highlightColor: "green" };
    const { container, updateS, rerender } = show(editor, nodeAt(editor, 0), {}, settings);
    const style = () => read(editor, () => (($nodeAt(0, 0) as ScreenplayElementNode).getFirstChild() as TextNode).getStyle());

    await click(container.querySelector("#highlightColor"));
    expect(Array.from(container.querySelectorAll(".color-selector")).map((swatch) => swatch.className)).toEqual([
      "color-selector magenta", "color-selector blue", "color-selector yellow", "color-selector green", "color-selector brown", "color-selector gray", "color-selector green",
    ]);
    await click(container.querySelector(".color-selector.blue"));
    expect(updateS.mock.calls[0][0](settings).highlightColor).toBe("blue");
    expect(style()).toBe("");
    expect(button(container, "Highlight")).not.toBeNull();

    // jsdom's selection does not hold a range that the editor hands back to it; select again.
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0], [$nodeAt(0, 0), 4]));
    await click(button(container, "Highlight"));
    expect(style()).toBe("background-color: #5dA75C;color: #FFF;");
    rerender(
      <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, s: settings, updateS }}>
        <FormattingWidget editor={editor} node={nodeAt(editor, 0)} isBold={false} isItalic={false} isUnderline={false} isStrikethrough={false} isHighlight={true} />
      </SettingsContext.Provider>,
    );
    await click(button(container, "Highlight"));
    expect(style()).toBe("background-color: ;color: ;");
  });
});
