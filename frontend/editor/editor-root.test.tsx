// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { $getSelection, $isNodeSelection, KEY_TAB_COMMAND, UNDO_COMMAND, type LexicalEditor } from "lexical";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createScreenplay, openScript } from "../library/scripts";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext } from "../screens/settings-context";
import { writeScriptFile } from "../storage/script-file";
import { settle, signedInUser } from "../storage/test-support";
import { SET_ELEMENT } from "./commands";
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
async function currentScript(document?: unknown): Promise<string> {
  await signedInUser();
  const [id] = await createScreenplay();
  if (document !== undefined) await writeScriptFile(id, document);
  await openScript(id).catch(() => {});
  return id;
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

  it("opens a stored document without pages as the initial document", async () => {
    await currentScript(documentOf());
    const { editor } = await showEditorRoot();
    expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
  });

  it("opens a stored document as it is, and undoing never goes behind it", async () => {
    await currentScript(documentOf(page(element("scene", "INT. LAB"), element("action", "Hum."))));
    const { container, editor } = await showEditorRoot();
    expect(container.querySelector("#editorRoot > #editor #contentEditable")).not.toBeNull();
    expect(outline(editor)).toEqual([["scene:INT. LAB", "action:Hum."]]);
    edit(editor, () => $selectRange([$nodeAt(0, 1), 0]));
    dispatch(editor, SET_ELEMENT, { element: "shot" });
    expect(outline(editor)).toEqual([["scene:INT. LAB", "shot:Hum."]]);
    // Undo replaces the whole state, so it runs outside an update.
    await act(async () => {
      editor.dispatchCommand(UNDO_COMMAND, undefined);
      editor.dispatchCommand(UNDO_COMMAND, undefined);
    });
    expect(outline(editor)).toEqual([["scene:INT. LAB", "action:Hum."]]);
  });

  it("opens a file holding nodes the model does not know as the initial document", async () => {
    await currentScript(documentOf(page({ type: "table", version: 1, children: [] })));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { editor } = await showEditorRoot();
    expect(outline(editor)).toEqual([["shot:FADE IN:"]]);
    expect(errors).toHaveBeenCalledWith("Error setting default editor state:", expect.anything());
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
