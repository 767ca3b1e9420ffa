// @vitest-environment jsdom
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { $getRoot, UNDO_COMMAND, type LexicalEditor } from "lexical";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { $isScreenplayElementNode, type ScreenplayElementNode } from "../../document";
import { EditorScreen } from "../../editor/EditorRoot";
import { $nodeAt, $selectRange, edit, outline, read, stubTextEncoder } from "../../editor/test-kit";
import { listCharacters } from "../../library/characters";
import { createScreenplay, openScript } from "../../library/scripts";
import { newScriptSettings, type ScriptSettings } from "../../records/script-settings";
import type { UserRecord } from "../../records/user-record";
import { settle, signedInUser } from "../../storage/test-support";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext, type OpenScriptSettings, type RecordUpdate } from "../settings-context";
import { sceneLocations } from "./document-lists";
import { EditorWorkspace } from "./EditorWorkspace";
import { passesNameTest } from "./import-export";

beforeEach(stubTextEncoder);

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const run = (t: string) => ({ detail: 0, format: 0, mode: "normal", style: "", text: t, type: "text", version: 1 });
const el = (type: string, t: string, extra: Record<string, unknown> = {}) => ({
  children: [run(t)], direction: null, format: "", indent: 0, type: "screenplay_element", version: 1,
  element: type, lines: 1, notes: [], styles: { topMargin: type === "dialogue" || type === "parenthetical" ? 0 : 1 }, ...extra,
});
const documentText = (...children: unknown[]) =>
  JSON.stringify({
    root: {
      type: "root", version: 1, direction: null, format: "", indent: 0,
      children: [{ type: "page", version: 1, direction: null, format: "", indent: 0, number: 1, lines: 0, splitTop: false, splitBottom: false, contdCharacter: "", children }],
    },
  });

interface Shown {
  editor: LexicalEditor;
  container: HTMLElement;
  settings: () => OpenScriptSettings;
  user: () => UserRecord;
}

/** The editor screen with the workspace, on settings that follow their updater as the root's do. */
async function showWorkspace(initialText: string, initial: ScriptSettings = newScriptSettings(), gs?: UserRecord): Promise<Shown> {
  let editor!: LexicalEditor;
  let current: { s: OpenScriptSettings; gs: UserRecord } | null = null;
  function Capture() {
    [editor] = useLexicalComposerContext();
    return null;
  }
  function Root() {
    const [records, setRecords] = useState({ s: initial as OpenScriptSettings, gs: gs ?? DEFAULT_SETTINGS_CONTEXT.gs });
    current = records;
    const apply = <T,>(next: T | ((c: T) => T), c: T): T => (typeof next === "function" ? (next as (c: T) => T)(c) : next);
    const updateS: RecordUpdate<OpenScriptSettings> = (next) => setRecords((r) => ({ ...r, s: apply(next, r.s) }));
    const updateGS: RecordUpdate<UserRecord> = (next) => setRecords((r) => ({ ...r, gs: apply(next, r.gs) }));
    return (
      <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, ...records, updateS, updateGS }}>
        <EditorScreen initialText={initialText}>
          <EditorWorkspace />
          <Capture />
        </EditorScreen>
      </SettingsContext.Provider>
    );
  }
  const { container } = render(<Root />);
  await act(settle);
  return { editor, container, settings: () => current!.s, user: () => current!.gs };
}

// Commands commit their update in a microtask; the async act waits for it.
const click = (container: HTMLElement, selector: string) =>
  act(async () => {
    fireEvent.click(container.querySelector(selector)!);
  });
const hasClass = (container: HTMLElement, selector: string, name: string) => container.querySelector(selector)!.classList.contains(name);

describe("widget rows", () => {
  it("mounts an opened row at once, keeps a closed one 500 ms, and keeps one reopened in between", async () => {
    await signedInUser();
    const { container, settings } = await showWorkspace(documentText(el("action", "A door.")));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const content = () => container.querySelector("#export-menu .widget-content");

    await click(container, "#export-menu .row-toggle");
    expect(settings().widgetStatus!.importExport).toBe(true);
    expect(hasClass(container, "#export-menu", "open")).toBe(true);
    expect(content()).not.toBeNull();

    await click(container, "#export-menu .row-toggle");
    expect(hasClass(container, "#export-menu", "open")).toBe(false);
    act(() => void vi.advanceTimersByTime(499));
    expect(content()).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(content()).toBeNull();

    await click(container, "#export-menu .row-toggle");
    act(() => void vi.advanceTimersByTime(600));
    await click(container, "#export-menu .row-toggle");
    act(() => void vi.advanceTimersByTime(300));
    await click(container, "#export-menu .row-toggle");
    for (let ms = 0; ms < 1000; ms += 100) {
      act(() => void vi.advanceTimersByTime(100));
      expect(content()).not.toBeNull();
    }
  });

  it("has no Formatting row on a locked draft, and the element bar does nothing there", async () => {
    for (const locked of [false, true]) {
      await signedInUser();
      const { editor, container } = await showWorkspace(documentText(el("action", "A door.")), { ...newScriptSettings(), locked });
      expect(container.querySelector("#text-formats") !== null).toBe(!locked);
      edit(editor, () => $selectRange([$nodeAt(0, 0), 1]));
      await click(container, "#element-scene");
      await click(container, "#element-page_break");
      expect(outline(editor)[0][0]).toBe(locked ? "action:A door." : "scene:A door.");
      expect(outline(editor).flat().some((entry) => entry.startsWith("page_break"))).toBe(!locked);
      cleanup();
    }
  });

  it("hides the four floating buttons for 300 ms when the panel collapses", async () => {
    await signedInUser();
    const { container } = await showWorkspace(documentText(el("action", "A door.")));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await click(container, "#toggleToolbar");
    expect(hasClass(container, "#right", "collapsed")).toBe(true);
    expect(hasClass(container, "#right", "buttons-hidden")).toBe(true);
    act(() => void vi.advanceTimersByTime(299));
    expect(hasClass(container, "#right", "buttons-hidden")).toBe(true);
    act(() => void vi.advanceTimersByTime(1));
    expect(hasClass(container, "#right", "buttons-hidden")).toBe(false);
  });
});

describe("active element marks", () => {
  it("marks the element bar item of the caret's element and lights DUAL DIALOGUE on cue, speech, cue, speech", async () => {
    await signedInUser();
    const { editor, container } = await showWorkspace(
      documentText(el("character", "ADA"), el("dialogue", "Hello."), el("character", "BO"), el("dialogue", "Hi."), el("action", "They sit.")),
    );
    edit(editor, () => $selectRange([$nodeAt(0, 1), 2]));
    expect(hasClass(container, "#element-dialogue", "active")).toBe(true);
    expect(hasClass(container, "#element-dual_dialogue", "lit")).toBe(false);

    edit(editor, () => $selectRange([$nodeAt(0, 0), 0], [$nodeAt(0, 3), 3]));
    expect(hasClass(container, "#element-dual_dialogue", "lit")).toBe(true);
    expect(container.querySelectorAll(".editor-element.active-element")).toHaveLength(4);

    edit(editor, () => $selectRange([$nodeAt(0, 0), 0], [$nodeAt(0, 4), 3]));
    expect(hasClass(container, "#element-dual_dialogue", "lit")).toBe(false);

    // A press on any item of the bar leaves the keyboard where it is, in the editor.
    for (const item of container.querySelectorAll(".element-icons > div")) {
      expect(fireEvent.mouseDown(item), item.id).toBe(false);
    }
  });

  it("marks both halves of a split speech when the caret is in the first", async () => {
    await signedInUser();
    const actions = Array.from({ length: 25 }, (_, i) => el("action", `Line ${i}.`));
    const speech = Array.from({ length: 12 }, (_, i) => `Sentence number ${i} goes on a while longer.`).join(" ");
    const { editor, container } = await showWorkspace(documentText(...actions, el("character", "ADA"), el("dialogue", speech)));
    const halves = read(editor, () =>
      $getRoot()
        .getAllTextNodes()
        .map((t) => t.getParent())
        .filter((n): n is ScreenplayElementNode => $isScreenplayElementNode(n) && n.isSplit())
        .map((n) => [n.getKey(), n.getStyles().split]),
    );
    expect(halves.map(([, split]) => split)).toEqual(["pre", "post"]);
    edit(editor, () => {
      const pre = $getRoot().getAllTextNodes().find((t) => t.getParent()?.getKey() === halves[0][0])!;
      pre.select(1, 1);
    });
    const marked = [...container.querySelectorAll(".active-element")].map((dom) => dom.textContent);
    expect(marked).toHaveLength(2);
    expect(marked.join(" ")).toContain("Sentence number 11");
  });
});

describe("scene lists", () => {
  it.each([
    [["INT. KITCHEN - DAY", "EXT. KITCHEN - NIGHT", "INT. HALL"], ["KITCHEN", "HALL"]],
    [["EXT. OPEN FIELD", "THE ROOF. NIGHT - LATER"], ["OPEN FIELD", "THE ROOF. NIGHT"]],
    [["I/E. CAR - MOVING", "INT.  LOFT  - DAY"], ["CAR", "LOFT"]],
  ])("gives the locations of %j as %j", (headings, locations) => {
    expect(sceneLocations(headings.map((text, i) => ({ text, key: String(i) })))).toEqual(locations);
  });

  it("numbers the third scene heading 3 on both sides when scene numbers are on", async () => {
    await signedInUser();
    const { container } = await showWorkspace(
      documentText(el("scene", "int. hall - day"), el("action", "A."), el("scene", "ext. yard - day"), el("scene", "int. loft - night")),
      { ...newScriptSettings(), showSceneNumbers: true },
    );
    const numbers = [...container.querySelectorAll(".sceneNumber")].map((row) => [row.querySelector(".left")!.textContent, row.querySelector(".right")!.textContent]);
    expect(numbers).toEqual([["1", "1"], ["2", "2"], ["3", "3"]]);
  });

  it("shows a margin icon for notes, for custom elements and for page breaks", async () => {
    await signedInUser();
    const { container } = await showWorkspace(
      documentText(el("action", "Noted.", { notes: [{ id: "1", text: "check" }] }), el("custom", "Odd.", { styles: { topMargin: 1, align: "left", marginLeft: 0, marginRight: 0 } }), { type: "page_break", version: 1, lines: 2 }, el("action", "After.")),
    );
    expect(container.querySelectorAll("#iconContainer .meta")).toHaveLength(3);
  });
});

describe("profile button", () => {
  it("lists the speakers of the cues already in the script as it opens", async () => {
    await signedInUser();
    const [id] = await createScreenplay();
    await openScript(id).catch(() => {});
    const speech = (name: string) => [el("character", name), el("dialogue", "Hi.")];
    await showWorkspace(documentText(...speech("MAYA"), el("action", "A door."), ...speech("THEO")));
    await act(settle);
    expect((await listCharacters()).map((entry) => entry.name).sort()).toEqual(["MAYA", "THEO"]);
  });

  it("stores a page count of 2.5 for three pages whose last holds 27 of 54 lines, then shows the library", async () => {
    const { user } = await signedInUser();
    const [id] = await createScreenplay();
    await openScript(id).catch(() => {});
    const stored = await readSettings(id);
    // 27 one-line actions fill a page to 53 lines; 14 more give 1 + 13 × 2 = 27.
    const actions = Array.from({ length: 68 }, (_, i) => el("action", `Beat ${i}.`));
    const shown = await showWorkspace(documentText(...actions), stored, { ...user, currentId: id, appView: "editor" });
    expect(read(shown.editor, () => $getRoot().getChildrenSize())).toBe(3);

    await click(shown.container, "#profile");
    expect(shown.container.querySelector("#profile .spinner")).not.toBeNull();
    await waitFor(() => expect(shown.user().appView).toBe("profile"));
    expect((shown.settings() as ScriptSettings).pageCount).toBe(2.5);
    expect((await readSettings(id)).pageCount).toBe(2.5);
  });
});

describe("import and export row", () => {
  it.each([
    ["fountain", "notes.fountain.bak", true],
    ["fountain", "script.FOUNTAIN", false],
    ["fountain", "draft.txt", true],
    ["tsln", "draft.tsln", true],
    ["tsln", "draft.fountain", false],
  ] as const)("%s import takes %s: %s", (kind, name, passes) => {
    expect(passesNameTest(kind, name)).toBe(passes);
  });

  it("imports a picked Fountain file after the caret's element, and refuses a wrong name with a message", async () => {
    await signedInUser();
    const { editor, container } = await showWorkspace(documentText(el("action", "First."), el("action", "Last.")), {
      ...newScriptSettings(),
      widgetStatus: { ...newScriptSettings().widgetStatus, importExport: true },
    });
    edit(editor, () => $selectRange([$nodeAt(0, 0), 2]));
    const input = container.querySelector("#file_input") as HTMLInputElement;
    const pickFile = async (name: string, text: string) => {
      const file = new File([text], name);
      await act(async () => {
        fireEvent.change(input, { target: { files: [file] } });
        await settle();
      });
    };

    await pickFile("script.FOUNTAIN", "INT. HALL - DAY\n");
    expect(container.querySelector("#export-menu h6")?.textContent).toBe("File must end in .fountain or .txt");
    expect(outline(editor)).toEqual([["action:First.", "action:Last."]]);

    await pickFile("hall.fountain", "INT. HALL - DAY\n\nShe waits.\n");
    expect(container.querySelector("#export-menu h6")).toBeNull();
    expect(outline(editor)).toEqual([["action:First.", "scene:INT. HALL - DAY", "action:She waits.", "action:Last."]]);

    // A file that is not text passes the name test and is refused for what it holds.
    await pickFile("photo.fountain", "\u0000\u0001PNG");
    await waitFor(() => expect(container.querySelector("#export-menu h6")?.textContent).toBe("File is not a screenplay file"));
    expect(outline(editor)).toEqual([["action:First.", "scene:INT. HALL - DAY", "action:She waits.", "action:Last."]]);
  });

  it("brings a long file in over several parts, and one undo takes all of it back", async () => {
    await signedInUser();
    const { editor, container } = await showWorkspace(documentText(el("action", "First."), el("action", "Last.")), {
      ...newScriptSettings(),
      widgetStatus: { ...newScriptSettings().widgetStatus, importExport: true },
    });
    edit(editor, () => $selectRange([$nodeAt(0, 0), 2]));
    const before = outline(editor);
    const speeches = Array.from({ length: 150 }, (_, i) => `ADA\nLine ${i}.`).join("\n\n");
    await act(async () => {
      fireEvent.change(container.querySelector("#file_input")!, { target: { files: [new File([`\n${speeches}\n`], "long.fountain")] } });
    });
    await waitFor(() => expect(outline(editor).flat().filter((entry) => entry.startsWith("dialogue:"))).toHaveLength(150), { timeout: 10_000 });
    const after = outline(editor).flat();
    expect([after[0], after[1], after[2], after.at(-2), after.at(-1)]).toEqual(["action:First.", "character:ADA", "dialogue:Line 0.", "dialogue:Line 149.", "action:Last."]);
    await act(async () => void editor.dispatchCommand(UNDO_COMMAND, undefined));
    expect(outline(editor)).toEqual(before);
  });

  it("offers no import on a locked draft, and the exports still", async () => {
    for (const locked of [false, true]) {
      await signedInUser();
      const { container } = await showWorkspace(documentText(el("action", "First.")), {
        ...newScriptSettings(),
        locked,
        widgetStatus: { ...newScriptSettings().widgetStatus, importExport: true },
      });
      const disabled = (list: string) => Array.from(container.querySelectorAll<HTMLButtonElement>(`#${list} button`)).map((button) => button.disabled);
      expect([disabled("imports"), disabled("exports")]).toEqual([[locked, locked, locked], [false, false, false, false]]);
      cleanup();
    }
  });
});

async function readSettings(id: string): Promise<ScriptSettings> {
  const { loadScriptSettings } = await import("../../storage/session");
  return (await loadScriptSettings(id)) as ScriptSettings;
}
