// @vitest-environment jsdom
import { $getLexicalContent } from "@lexical/clipboard";
import { act, cleanup } from "@testing-library/react";
import { $createTextNode, $isTextNode, PASTE_COMMAND, type LexicalEditor } from "lexical";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScreenplayElementNode } from "../document";
import { $element, $page, $setPages } from "../document/test-editor";
import { readScriptFile } from "../storage/script-file";
import { currentScriptId } from "../storage/user-record";
import { settle, signedInUser } from "../storage/test-support";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { SAVE_SCREENPLAY } from "./commands";
import { onSaveFailure } from "./save";
import { $nodeAt, $selectRange, caret, dispatch, edit, mountEditor, outline, read, stubTextEncoder } from "./test-kit";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

const LIT = "background-color: #BE7C4D;color: #FFF;";

/** Text and style of every run of the first element. */
function runs(editor: LexicalEditor): [string, string][] {
  return read(editor, () =>
    ($nodeAt(0, 0) as ScreenplayElementNode).getChildren().filter($isTextNode).map((run) => [run.getTextContent(), run.getStyle()]),
  );
}

async function pressWindowKey(init: KeyboardEventInit): Promise<KeyboardEvent> {
  const event = new KeyboardEvent("keydown", { cancelable: true, bubbles: true, ...init });
  await act(async () => {
    window.dispatchEvent(event);
  });
  return event;
}

describe("highlight key", () => {
  async function editorWithRuns(): Promise<LexicalEditor> {
    const { editor } = await mountEditor();
    edit(editor, () => {
      const action = $element("action", "plain ");
      action.append($createTextNode("lit").setStyle(LIT));
      $setPages($page(1).append(action));
    });
    return editor;
  }

  // Selections as [run, offset] pairs over the runs "plain " and "lit".
  it.each([
    ["partly highlighted text is highlighted whole", [0, 2], [1, 3], { key: "h", ctrlKey: true }, [["pl", ""], ["ain lit", LIT]]],
    ["text highlighted throughout loses its highlight", [1, 0], [1, 3], { key: "h", metaKey: true }, [["plain ", ""], ["lit", "background-color: ;color: ;"]]],
    ["with Shift held nothing happens", [0, 2], [1, 3], { key: "H", ctrlKey: true, shiftKey: true }, [["plain ", ""], ["lit", LIT]]],
  ])("%s", async (_name, [fromRun, from], [toRun, to], init, expected) => {
    const editor = await editorWithRuns();
    edit(editor, () => {
      const [first, second] = ($nodeAt(0, 0) as ScreenplayElementNode).getChildren();
      const run = (index: number) => (index === 0 ? first : second);
      $selectRange([run(fromRun), from], [run(toRun), to]);
    });
    await pressWindowKey(init);
    expect(runs(editor)).toEqual(expected);
  });

  it("uses the script's highlight colour", async () => {
    const settings = newScriptSettings();
    settings.highlightColor = "blue";
    const { editor } = await mountEditor(settings);
    edit(editor, () => {
      $setPages($page(1, ["action", "sky"]));
      $selectRange([$nodeAt(0, 0), 0], [$nodeAt(0, 0), 3]);
    });
    await pressWindowKey({ key: "h", ctrlKey: true });
    expect(runs(editor)).toEqual([["sky", "background-color: #2D7DD2;color: #FFF;"]]);
  });
});

function clipboard(data: Record<string, string>): DataTransfer {
  return { getData: (type: string) => data[type] ?? "", types: Object.keys(data) } as unknown as DataTransfer;
}

function pasteEvent(data: DataTransfer): ClipboardEvent {
  const event = new Event("paste", { cancelable: true }) as ClipboardEvent;
  Object.defineProperty(event, "clipboardData", { value: data });
  return event;
}

describe("paste", () => {
  async function editorAtEndOf(type: "action", text: string): Promise<LexicalEditor> {
    const { editor } = await mountEditor();
    edit(editor, () => {
      $setPages($page(1, [type, text]));
      $selectRange([$nodeAt(0, 0), text.length]);
    });
    return editor;
  }

  it("cuts plain text into Enter presses and text: a, LF, b, LF", async () => {
    const editor = await editorAtEndOf("action", "Door.");
    const event = pasteEvent(clipboard({ "text/plain": "a\nb\n" }));
    expect(dispatch(editor, PASTE_COMMAND, event)).toBe(true);
    expect(event.defaultPrevented).toBe(true);
    expect(outline(editor)).toEqual([["action:Door.a", "character:b", "dialogue:"]]);
    expect(caret(editor)).toBe("dialogue:@0");
  });

  it.each([
    ["a tab", "x\ty", ["action:Door.xy"]],
    ["a carriage return before a line feed", "x\r\ny", ["action:Door.x", "character:y"]],
    ["only rich text", "", ["action:Door."]],
  ])("leaves no control characters from %s", async (_name, text, expected) => {
    const editor = await editorAtEndOf("action", "Door.");
    dispatch(editor, PASTE_COMMAND, pasteEvent(clipboard(text ? { "text/plain": text } : { "text/html": "<b>bold</b>" })));
    expect(outline(editor)).toEqual([expected]);
    expect(JSON.stringify(editor.getEditorState().toJSON())).not.toMatch(/\\[tr]/);
  });

  it("takes the editor's own format copied in another editor instance", async () => {
    const source = await editorAtEndOf("action", "Copied words");
    let copied = "";
    edit(source, () => {
      $setPages($page(1, ["character", "JANE"], ["dialogue", "Hi."]));
      $selectRange([$nodeAt(0, 0), 0], [$nodeAt(0, 1), 3]);
      copied = $getLexicalContent(source)!;
    });
    const target = await editorAtEndOf("action", "Door.");
    expect(JSON.parse(copied).namespace).not.toBe(target._config.namespace);
    dispatch(target, PASTE_COMMAND, pasteEvent(clipboard({ "application/x-lexical-editor": copied, "text/plain": "ignored" })));
    // The framework's insertion, exactly as for a copy made in the same editor.
    expect(outline(target)).toEqual([["action:Door.JANEHi."]]);
  });

  it("reduces the styles of pasted nodes to the editor's own", async () => {
    const source = await editorAtEndOf("action", "");
    let copied = "";
    edit(source, () => {
      $setPages($page(1, ["action", ""]));
      ($nodeAt(0, 0) as ScreenplayElementNode).append($createTextNode("lit").setStyle(LIT));
      $selectRange([$nodeAt(0, 0), 0], [$nodeAt(0, 0), 3]);
      copied = $getLexicalContent(source)!;
    });
    const hostile = copied.replace(JSON.stringify(LIT).slice(1, -1), `${LIT}background-image:url(ipc://localhost/plugin:window%7Cclose)`);
    expect(hostile).toContain("url(ipc:");
    const target = await editorAtEndOf("action", "Door.");
    dispatch(target, PASTE_COMMAND, pasteEvent(clipboard({ "application/x-lexical-editor": hostile })));
    expect(runs(target)).toEqual([["Door.", ""], ["lit", LIT]]);
  });

  it("pastes nothing into a locked draft", async () => {
    const settings = newScriptSettings();
    settings.locked = true;
    const { editor } = await mountEditor(settings);
    edit(editor, () => $selectRange([$nodeAt(0, 0), 0]));
    const event = pasteEvent(clipboard({ "text/plain": "typed" }));
    dispatch(editor, PASTE_COMMAND, event);
    expect(event.defaultPrevented).toBe(true);
    expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
  });
});

describe("save", () => {
  beforeEach(stubTextEncoder);
  afterEach(() => vi.unstubAllGlobals());

  it("writes the document, shows SAVED! for 2000 ms and hands on the stamped settings", async () => {
    await signedInUser();
    const note = document.body.appendChild(Object.assign(document.createElement("div"), { id: "savedMessage" }));
    const settings = newScriptSettings();
    const version = settings.version;
    const { editor, updateS } = await mountEditor(settings);
    const timers = vi.spyOn(window, "setTimeout");
    await pressWindowKey({ key: "s", ctrlKey: true });
    await act(settle);

    expect(updateS).toHaveBeenCalledTimes(1);
    const stamp = updateS.mock.calls[0][0] as (current: ScriptSettings) => ScriptSettings;
    // The record the save was given is the one stamped.
    expect(stamp(settings)).toBe(settings);
    expect(settings.version).toBe(version + 1);
    // A record that replaced it while the save ran keeps its change and takes the stamps;
    // a record of another script is left alone.
    const opened = { ...settings, version, lastModified: "", widgetStatus: { ...settings.widgetStatus, importExport: true } };
    expect(stamp(opened)).toBe(opened);
    expect([opened.version, opened.lastModified, opened.widgetStatus.importExport]).toEqual([version + 1, settings.lastModified, true]);
    const other = { ...newScriptSettings(), baseId: "ANOTHERSCRIPT" };
    expect(stamp(other)).toEqual({ ...newScriptSettings(), baseId: "ANOTHERSCRIPT" });
    expect(note.textContent).toBe("SAVED!");
    expect(note.style.opacity).toBe("1");
    const fade = timers.mock.calls.find(([, ms]) => ms === 2000);
    expect(fade).toBeDefined();
    (fade![0] as () => void)();
    expect(note.style.opacity).toBe("0");

    const stored = await readScriptFile(await currentScriptId());
    expect(stored).toEqual(editor.getEditorState().toJSON());
  });

  it("logs a failed save, shows no SAVED! and tells the screen, every time", async () => {
    const { bridge } = await signedInUser();
    bridge.failOn("plugin:fs|write_file", "No space left on device (os error 28)");
    const note = document.body.appendChild(Object.assign(document.createElement("div"), { id: "savedMessage" }));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const told = vi.fn();
    const stop = onSaveFailure(told);
    const { editor, updateS } = await mountEditor();
    for (const times of [1, 2]) {
      expect(dispatch(editor, SAVE_SCREENPLAY, newScriptSettings())).toBe(true);
      // The failure comes back after a chain of store and file calls, later on a busy machine.
      await act(() => vi.waitFor(() => expect(told).toHaveBeenCalledTimes(times)));
    }
    stop();
    expect(errors).toHaveBeenCalledWith("SAVE_SCREENPLAY error:", expect.anything());
    await act(settle);
    expect(note.textContent).toBe("");
    expect(updateS).not.toHaveBeenCalled();
  });
});
