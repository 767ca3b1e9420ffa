// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { $getSelection, $isNodeSelection, KEY_TAB_COMMAND, UNDO_COMMAND, type LexicalEditor } from "lexical";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createScreenplay, openScript } from "../library/scripts";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import type { ScreenplayElementNode } from "../document";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext } from "../screens/settings-context";
import { writeScriptFile } from "../storage/script-file";
import { settle, signedInUser, USER_ID } from "../storage/test-support";
import type { FakeBridge } from "../tests/fake-bridge";
import { scrambleCharacter } from "../build-settings";
import { SAVE_FAILED_TEXT, saveScreenplay } from "./save";
import { SAVE_SCREENPLAY } from "./commands";
import { EditorRoot } from "./EditorRoot";
import { INITIAL_DOCUMENT_TEXT } from "./initial-document";
import { $nodeAt, $selectRange, dispatch, edit, mountEditor, outline, read, stubTextEncoder } from "./test-kit";

beforeEach(stubTextEncoder);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const text = (t: string) => ({ detail: 0, format: 0, mode: "normal", style: "", text: t, type: "text", version: 1 });
const element = (type: string, t: string) => ({
  children: [text(t)], direction: null, format: "", indent: 0, type: "screenplay_element", version: 1,
  element: type, lines: 2, notes: [], styles: { topMargin: 1 },
});
const page = (...children: unknown[]) => ({
  children, direction: null, format: "", indent: 0, type: "page", version: 1, number: 1, lines: 3, splitTop: false, splitBottom: false, contdCharacter: "",
});
const documentOf = (...pages: unknown[]) => ({ root: { children: pages, direction: null, format: "", indent: 0, type: "root", version: 1 } });

/** A signed-in user whose current script is a new screenplay, optionally with a stored document. */
async function currentScript(document?: unknown): Promise<FakeBridge> {
  const { bridge } = await signedInUser();
  const [id] = await createScreenplay();
  if (document !== undefined) await writeScriptFile(id, document);
  await openScript(id).catch(() => {});
  return bridge;
}

async function showEditorRoot(settings: ScriptSettings = newScriptSettings()) {
  const { container } = render(
    <div id="root">
      <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, s: settings }}>
        <EditorRoot />
      </SettingsContext.Provider>
    </div>,
  );
  await act(settle);
  const root = container.querySelector("#root") as HTMLElement;
  // The editor is reached through the content-editable element it is bound to.
  const editable = container.querySelector("#contentEditable") as HTMLElement & { __lexicalEditor: LexicalEditor };
  return { container, root, editor: editable.__lexicalEditor };
}

describe("opening a script", () => {
  it("opens a new screenplay, which has no file yet, as the initial document", async () => {
    await currentScript();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { container, editor } = await showEditorRoot();
    expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
    expect(container.querySelector(".page .pageNum")!.textContent).toBe("");
    expect(errors.mock.calls.map(([line]) => line)).toEqual(["Error loading default screenplay:", "Error setting default editor state:"]);
  });

  it.each([
    ["a new screenplay, never saved", 1, null],
    ["a saved draft whose file has gone", 4, "could not be found"],
  ])("opens %s as the initial document, with a word to the writer only where text is lost", async (_name, version, told) => {
    await currentScript();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const settings = { ...newScriptSettings(), version };
    const { container, editor } = await showEditorRoot(settings);
    expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
    const notice = container.querySelector(".writer-notice");
    if (told === null) expect(notice).toBeNull();
    else expect(notice!.textContent).toContain(told);
  });

  it("opens a stored document without pages as the initial document", async () => {
    await currentScript(documentOf());
    const { editor } = await showEditorRoot();
    expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
  });

  it("opens a stored document as it is; its first edit can be undone, but nothing behind it", async () => {
    await currentScript(documentOf(page(element("scene", "INT. LAB"), element("action", "Hum."))));
    const { container, editor } = await showEditorRoot();
    expect(container.querySelector("#editorRoot > #editor #contentEditable")).not.toBeNull();
    expect(outline(editor)).toEqual([["scene:INT. LAB", "action:Hum."]]);
    // The very first update is the edit: no caret was placed before it.
    edit(editor, () => ($nodeAt(0, 1) as ScreenplayElementNode).setElement("shot"));
    expect(outline(editor)).toEqual([["scene:INT. LAB", "shot:Hum."]]);
    // Undo replaces the whole state, so it runs outside an update.
    const undo = () => act(async () => void editor.dispatchCommand(UNDO_COMMAND, undefined));
    await undo();
    expect(outline(editor)).toEqual([["scene:INT. LAB", "action:Hum."]]);
    await undo();
    expect(outline(editor)).toEqual([["scene:INT. LAB", "action:Hum."]]);
  });

  describe("a stored script that cannot be read", () => {
    // Made when the test runs, under the test realm's encoder.
    const scramble = (t: string, code = scrambleCharacter().charCodeAt(0)) => () =>
      new TextEncoder().encode([...t].map((c) => String.fromCharCode(c.charCodeAt(0) ^ code)).join(""));
    const stored = JSON.stringify(documentOf(page(element("scene", "INT. LAB"), element("action", "Hum."))));

    it.each([
      ["text that is not JSON", scramble("FADE IN: not a document")],
      ["a file cut short", scramble(stored.slice(0, stored.length / 2))],
      ["a file written under another scramble key", scramble(stored, scrambleCharacter().charCodeAt(0) ^ 0x15)],
      ["a node the model does not know", scramble(JSON.stringify(documentOf(page({ type: "table", version: 1, children: [] }))))],
      ["an empty file", () => new Uint8Array()],
      ["bytes that are not UTF-8", () => new Uint8Array([0xff, 0xfe, 0x00, 0x7b])],
    ])("sets %s aside, untouched, tells the writer and opens a blank script", async (_name, makeBytes) => {
      const bytes = makeBytes();
      const { bridge } = await signedInUser();
      const [id] = await createScreenplay();
      await openScript(id).catch(() => {});
      const path = `${USER_ID}/scripts/${id}.tslnx`;
      bridge.writeBytes(path, bytes);
      vi.spyOn(console, "error").mockImplementation(() => {});

      const { container, editor } = await showEditorRoot();
      expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
      const notice = container.querySelector(".unreadable-notice")!;
      const keptAs = /"([^"]+)"/.exec(notice.textContent!)![1];
      expect(keptAs).toMatch(new RegExp(`^${id}\\.tslnx\\.unreadable-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$`));
      expect(bridge.readBytes(`${USER_ID}/scripts/${keptAs}`)).toEqual(bytes);
      expect(bridge.readBytes(path)).toBeUndefined();

      // A save now writes a new file beside the one kept aside.
      await act(() => saveScreenplay(editor, newScriptSettings(), () => {}));
      expect(bridge.readBytes(path)).toBeDefined();
      expect(bridge.readBytes(`${USER_ID}/scripts/${keptAs}`)).toEqual(bytes);

      act(() => (notice.querySelector("button") as HTMLButtonElement).click());
      expect(container.querySelector(".unreadable-notice")).toBeNull();
    });

    it("opens an element of an unknown type as action with its text", async () => {
      await currentScript(documentOf(page(element("montage", "A BLUR OF DAYS"))));
      const { container, editor } = await showEditorRoot();
      expect(outline(editor)).toEqual([["action:A BLUR OF DAYS"]]);
      expect(container.querySelector(".unreadable-notice")).toBeNull();
    });
  });

  it("tells the writer of every failed save in the workspace, in a writer's words", async () => {
    const bridge = await currentScript(documentOf(page(element("action", "Kept in the window."))));
    const { container, editor } = await showEditorRoot();
    bridge.failOn("plugin:fs|write_file", "failed to open file at path: /x with error: No space left on device (os error 28)");
    vi.spyOn(console, "error").mockImplementation(() => {});
    const noticeText = () => container.querySelector(".save-failed-notice")?.textContent ?? null;
    for (let time = 1; time <= 2; time++) {
      act(() => void editor.dispatchCommand(SAVE_SCREENPLAY, newScriptSettings()));
      await vi.waitFor(async () => {
        await act(async () => {});
        expect(noticeText()).not.toBeNull();
      });
      expect(noticeText()).toContain(SAVE_FAILED_TEXT);
      expect(noticeText()).not.toMatch(/os error|No space left|failed to open/);
      // Closed, it comes back with the next failure.
      act(() => (container.querySelector(".save-failed-notice button") as HTMLButtonElement).click());
      expect(noticeText()).toBeNull();
    }
    expect(outline(editor)).toEqual([["action:Kept in the window."]]);
  });

  it("sizes the pages from the script's settings on the element root", async () => {
    await currentScript();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const settings = newScriptSettings();
    settings.pages.zoom = 87.5;
    const { root } = await showEditorRoot(settings);
    expect(root.style.getPropertyValue("--page-width")).toBe("714px");
    expect(root.style.getPropertyValue("--character-margin-left")).toBe("184.8px");
  });
});

describe("a locked draft", () => {
  function locked(): ScriptSettings {
    const settings = newScriptSettings();
    settings.locked = true;
    return settings;
  }

  it("is read-only, and a click selects the whole element", async () => {
    const { editor, container } = await mountEditor(locked(), JSON.stringify(documentOf(page(element("action", "Still."), element("dialogue", "Words.")))));
    expect(container.querySelector("#contentEditable")!.getAttribute("contenteditable")).toBe("false");
    const dialogue = editor.getElementByKey(read(editor, () => $nodeAt(0, 1).getKey()))!;
    await act(async () => {
      dialogue.firstChild!.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
    expect(
      read(editor, () => {
        const selection = $getSelection();
        return $isNodeSelection(selection) ? selection.getNodes().map((node) => node.getTextContent()) : null;
      }),
    ).toEqual(["Words."]);
  });

  it("keeps its element type when Tab is pressed", async () => {
    const { editor } = await mountEditor(locked(), INITIAL_DOCUMENT_TEXT);
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0]));
    dispatch(editor, KEY_TAB_COMMAND, new KeyboardEvent("keydown", { key: "Tab" }));
    expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
  });
});
