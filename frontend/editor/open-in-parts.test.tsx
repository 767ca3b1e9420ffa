// @vitest-environment jsdom
import { createHeadlessEditor } from "@lexical/headless";
import { createEmptyHistoryState, registerHistory, type HistoryState } from "@lexical/history";
import { act, cleanup } from "@testing-library/react";
import { $getRoot, UNDO_COMMAND, REDO_COMMAND, type LexicalEditor, type SerializedEditorState } from "lexical";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ScreenplayNodes } from "../document";
import type { EditorStateJSON, SerializedPage } from "../document/editor-state-json";
import { EXPORT_PDF } from "../formats/import-export-commands";
import { registerPagination } from "../layout/pagination";
import { saveScript } from "../library/scripts";
import { exportPdfOnDemand } from "../pdf/export-on-demand";
import { newScriptSettings } from "../records/script-settings";
import { writeScriptFile } from "../storage/script-file";
import { settle, signedInUser } from "../storage/test-support";
import { featureScriptJSON } from "../tests/fixtures/feature-script";
import { SAVE_SCREENPLAY } from "./commands";
import { isOpenedInParts, loadCurrentScript } from "./initial-document";
import { appendInParts, FIRST_PART_NODES, isDocumentComplete, splitOpening, whenDocumentComplete, type Pause } from "./open-in-parts";
import { mountEditor, stubTextEncoder } from "./test-kit";

vi.mock("../library/scripts", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../library/scripts")>();
  return { ...actual, saveScript: vi.fn(actual.saveScript) };
});
vi.mock("../pdf/export-on-demand", () => ({ exportPdfOnDemand: vi.fn(async () => {}) }));

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const settings = newScriptSettings();
const flow = () => ({ pages: settings.pages, elements: settings.elements });

function pagedEditor(document: EditorStateJSON, history?: HistoryState): LexicalEditor {
  const editor = createHeadlessEditor({
    nodes: [...ScreenplayNodes],
    onError: (error) => {
      throw error;
    },
  });
  editor.setEditorState(editor.parseEditorState(document as unknown as SerializedEditorState));
  registerPagination(editor, flow);
  editor.update(() => {}, { discrete: true });
  if (history) {
    history.current = { editor, editorState: editor.getEditorState() };
    // Every edit an undo step of its own.
    registerHistory(editor, history, 0);
  }
  return editor;
}

/** The parts wait in a queue, run one at a time by `step`. */
function queuedParts() {
  const queue: (() => void)[] = [];
  const pause: Pause = (run) => {
    queue.push(run);
    return () => queue.splice(queue.indexOf(run) >>> 0, 1);
  };
  return { pause, step: () => queue.shift()?.(), pending: () => queue.length };
}

function openInParts(document: EditorStateJSON, history?: HistoryState) {
  const { first, rest } = splitOpening(document);
  const editor = pagedEditor(first, history);
  const parts = queuedParts();
  appendInParts(editor, rest, history ?? null, { first: parts.pause, next: parts.pause });
  return { editor, parts, rest };
}

// Reading commits what an undo left pending.
const json = (editor: LexicalEditor) => editor.read(() => editor.getEditorState().toJSON()) as unknown as EditorStateJSON;

// A speech split and joined again on the way says so with `isSplit` false;
// one never split has no `isSplit`. Both are an unsplit speech.
const unsplitAlike = (document: EditorStateJSON) =>
  JSON.parse(JSON.stringify(document), (key, value) => {
    if (key === "styles" && value.isSplit === false) delete value.isSplit;
    return value;
  }) as EditorStateJSON;
const pagesOf = (document: EditorStateJSON) => document.root.children as SerializedPage[];

/** [cue shown, cue of the speaker] of every continued page. */
function contdCues(document: EditorStateJSON): [string, string][] {
  let speaker = "";
  const out: [string, string][] = [];
  for (const page of document.root.children as SerializedPage[]) {
    if (page.splitTop) out.push([page.contdCharacter, speaker]);
    for (const node of page.children) {
      if (node.type === "screenplay_element" && node.element === "character") speaker = node.children.map((run) => ("text" in run ? run.text : "")).join("");
    }
  }
  return out;
}

const texts = (document: EditorStateJSON) =>
  (document.root.children as SerializedPage[]).flatMap((page) =>
    page.children.map((node) => ("children" in node ? node.children.map((run) => ("text" in run ? run.text : "\n")).join("") : node.type)),
  );

const unpaginated = featureScriptJSON() as unknown as EditorStateJSON;
const paginated = json(pagedEditor(unpaginated));

describe("opening a long script in parts", () => {
  it("ends in the document and pages of a one-shot open", () => {
    const whole = json(pagedEditor(paginated));
    const { editor, parts, rest } = openInParts(paginated);
    expect(rest.length).toBeGreaterThan(10);
    expect(pagesOf(json(editor)).length).toBeLessThan(8);
    expect(isDocumentComplete(editor)).toBe(false);
    while (parts.pending()) parts.step();
    expect(isDocumentComplete(editor)).toBe(true);
    expect(pagesOf(whole).length).toBeGreaterThan(110);
    expect(unsplitAlike(json(editor))).toEqual(unsplitAlike(whole));
  });

  // Never laid out: where the page flow has two stable layouts of a page the
  // way there decides. The parts must still end in one that holds.
  it("lays out a script stored on one page into stable pages of the same elements", () => {
    const { editor, parts } = openInParts(unpaginated);
    while (parts.pending()) parts.step();
    const opened = json(editor);
    editor.update(() => $getRoot().getChildren().forEach((page) => page.markDirty()), { discrete: true });
    expect(json(editor)).toEqual(opened);
    // Speeches split at other points, so compared as one text.
    expect(texts(opened).join("")).toBe(texts(paginated).join(""));
    expect(pagesOf(opened).map((page) => page.number)).toEqual(pagesOf(opened).map((_, k) => k + 1));
    expect(Math.max(...pagesOf(opened).map((page) => page.lines))).toBeLessThanOrEqual(settings.pages.linesPerPage);
    // The cue over a continued speech names its speaker.
    const cues = contdCues(opened);
    expect(cues.length).toBeGreaterThan(3);
    expect(cues.filter(([shown, speaker]) => shown !== speaker)).toEqual([]);
  });

  it("splits a short script not at all, and a first page larger than the first part", () => {
    const short = featureScriptJSON({ elements: FIRST_PART_NODES }) as unknown as EditorStateJSON;
    expect(splitOpening(short)).toEqual({ first: short, rest: [] });
    const { first, rest } = splitOpening(unpaginated, 70, 40);
    expect((first.root.children as SerializedPage[]).map((page) => page.children.length)).toEqual([70]);
    expect(rest.map((page) => page.children.length)).toEqual(Array.from({ length: 61 }, (_, k) => (k < 60 ? 40 : 30)));
    expect([...texts(first), ...texts({ root: { ...first.root, children: rest } } as EditorStateJSON)]).toEqual(texts(unpaginated));
  });

  it("keeps an edit typed on page 1 during the opening, and no undo or redo ever drops pages", () => {
    const history = createEmptyHistoryState();
    const { editor, parts } = openInParts(paginated, history);
    const type = (text: string) =>
      editor.update(() => $getRoot().getAllTextNodes()[0].setTextContent(`${text}`), { discrete: true });
    const elements = () => texts(json(editor)).length;
    parts.step();
    type("EXT. EDITED ONCE - DAY");
    const before = elements();
    editor.dispatchCommand(UNDO_COMMAND, undefined); // back to the document after the first part
    expect(elements()).toBe(before);
    editor.dispatchCommand(REDO_COMMAND, undefined);
    type("EXT. EDITED TWICE - DAY");
    while (parts.pending()) parts.step();

    const whole = texts(paginated);
    expect(texts(json(editor))).toEqual(["EXT. EDITED TWICE - DAY", ...whole.slice(1)]);
    for (let i = 0; i < 5; i++) editor.dispatchCommand(UNDO_COMMAND, undefined);
    expect(texts(json(editor))).toEqual(["EXT. EDITED TWICE - DAY", ...whole.slice(1)]);
    // Edits after the opening undo as always.
    type("EXT. AFTER - NIGHT");
    editor.dispatchCommand(UNDO_COMMAND, undefined);
    expect(texts(json(editor))[0]).toBe("EXT. EDITED TWICE - DAY");
  });
});

describe("saving and exporting while a long script opens", () => {
  beforeEach(stubTextEncoder);

  it("waits for the whole script, then saves and exports all of it", async () => {
    await signedInUser({ currentId: "SCRIPT000001" });
    await writeScriptFile("SCRIPT000001", paginated);
    const opened = await loadCurrentScript();
    if (!isOpenedInParts(opened)) throw new Error("the long script opened whole");
    const { editor } = await mountEditor(settings, opened);

    act(() => {
      editor.dispatchCommand(SAVE_SCREENPLAY, settings);
      editor.dispatchCommand(EXPORT_PDF, settings);
    });
    await act(settle);
    expect(vi.mocked(saveScript)).not.toHaveBeenCalled();
    expect(vi.mocked(exportPdfOnDemand)).not.toHaveBeenCalled();

    await act(() => whenDocumentComplete(editor));
    await act(settle);
    const saved = JSON.parse(vi.mocked(saveScript).mock.calls[0][0]) as EditorStateJSON;
    expect(texts(saved)).toEqual(texts(paginated));
    expect(saved.root.children).toHaveLength(paginated.root.children.length);
    expect(texts(vi.mocked(exportPdfOnDemand).mock.calls[0][0] as unknown as EditorStateJSON)).toEqual(texts(paginated));
  });
});
