import { afterEach, describe, expect, it, vi } from "vitest";
import { $getRoot, $createTextNode, type ElementNode, type TextNode } from "lexical";
import { setBridge } from "../host/invoke";
import { exportPdf } from "../pdf/export-pdf";
import { hostWithSaveDialog } from "../pdf/test-kit";
import { newScriptSettings } from "../records/script-settings";
import { DATA_DIR } from "../tests/fake-bridge";
import { exportFountain } from "./fountain-export";
import {
  AT_ONCE_BYTES,
  EXPORT_FOUNTAIN,
  EXPORT_PDF,
  EXPORT_TSLN,
  exportFountainFile,
  exportNativeFile,
  IMPORT_FAILED,
  IMPORT_FOUNTAIN,
  IMPORT_STOPPED,
  IMPORT_TSLN,
  importFountainFile,
  importNativeFile,
  registerImportExportCommands,
} from "./import-export-commands";
import { fountainLines, importFountain } from "./fountain-import";
import { insertInParts, nodeCount, readApart, readingContext } from "./import-in-parts";
import { readImport } from "./import-reading";
import { decodeFileText, IMPORT_LIMIT_BYTES, isText, NOT_A_SCREENPLAY, TOO_LARGE } from "./read-picked-file";
import { editorWithErrors, outline, setDocument } from "./test-kit";
import { onExportOutcome, type ExportOutcome } from "./export-outcome";

vi.mock("../pdf/export-pdf", () => ({ exportPdf: vi.fn(async () => {}) }));

afterEach(() => {
  setBridge(null);
  vi.restoreAllMocks();
});

function sampleEditor() {
  const { editor, errors } = editorWithErrors();
  setDocument(editor, [["scene", "INT. HALL"], ["action", "Quiet."]]);
  return { editor, errors };
}

const utf16le = (text: string) => new Uint8Array([0xff, 0xfe, ...Array.from(text).flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8])]);
const utf16be = (text: string) => new Uint8Array([0xfe, 0xff, ...Array.from(text).flatMap((c) => [c.charCodeAt(0) >> 8, c.charCodeAt(0) & 0xff])]);

describe("text exports", () => {
  it.each([
    ["Fountain", exportFountainFile, "Untitled.fountain", { name: "Fountain", extensions: ["fountain", "txt"] }],
    ["native", exportNativeFile, "Untitled.tsln", { name: "Tessolane Screenplay Format", extensions: ["tsln"] }],
  ])("writes the %s text to the path the dialog gives", async (_name, run, fileName, filter) => {
    const path = `${DATA_DIR}/${fileName}`;
    const { bridge, asked } = hostWithSaveDialog(path);
    const { editor } = sampleEditor();
    expect(await run(editor, newScriptSettings())).toBe(true);
    expect(asked).toEqual([{ options: { defaultPath: fileName, filters: [filter] } }]);
    const written = new TextDecoder().decode(bridge.readBytes(fileName));
    if (fileName.endsWith(".fountain")) expect(written).toBe(exportFountain(editor, newScriptSettings()));
    else expect(JSON.parse(written).content).toHaveLength(2);
    const write = bridge.calls.find((call) => call.cmd === "plugin:fs|write_text_file");
    expect(write?.options?.headers).toEqual({ path: encodeURIComponent(path) });
  });

  it.each([
    ["Fountain", exportFountainFile, "tmp-x.fountain"],
    ["native", exportNativeFile, "tmp-x.tsln"],
  ])("proposes a safe %s file name for a title that names folders", async (_name, run, fileName) => {
    const { asked } = hostWithSaveDialog(null);
    const settings = newScriptSettings();
    settings.titlePage.title = "../../../../tmp/x";
    expect(await run(sampleEditor().editor, settings)).toBe(true);
    expect(asked).toEqual([{ options: expect.objectContaining({ defaultPath: fileName }) }]);
  });

  it("handles a cancelled dialog without writing", async () => {
    const { bridge } = hostWithSaveDialog(null);
    expect(await exportFountainFile(sampleEditor().editor, newScriptSettings())).toBe(true);
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["plugin:dialog|save"]);
  });

  it.each([
    ["Fountain", exportFountainFile, "Error in EXPORT_FOUNTAIN command:"],
    ["native", exportNativeFile, "Error in EXPORT_TSLN command:"],
  ])("logs a failed %s write and reports the command unhandled", async (_name, run, line) => {
    const { bridge } = hostWithSaveDialog(`${DATA_DIR}/x`);
    bridge.failOn("plugin:fs|write_text_file", "failed to open file at path: x with error: disk full");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const outcomes: ExportOutcome[] = [];
    const stop = onExportOutcome((outcome) => outcomes.push(outcome));
    expect(await run(sampleEditor().editor, newScriptSettings())).toBe(false);
    expect(log).toHaveBeenCalledWith(line, "failed to open file at path: x with error: disk full");
    // The screen hears of it, to tell the writer there is no file.
    expect(outcomes).toEqual([{ kind: "failed" }]);
    stop();
  });
});

describe("imports", () => {
  const fountain = "Title: Kept out\n\nEXT. YARD - DAY\n\nDOG\nWoof.\n";

  it.each([
    ["UTF-8", new TextEncoder().encode(fountain)],
    ["UTF-8 with a byte-order mark", new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(fountain)])],
    ["UTF-16 little-endian with a byte-order mark", utf16le(fountain)],
    ["UTF-16 big-endian with a byte-order mark", utf16be(fountain)],
  ])("reads a Fountain file in %s", async (_name, bytes) => {
    const { editor, errors } = editorWithErrors();
    const key = setDocument(editor, [["action", ""]]);
    await importFountainFile(editor, { file: new Blob([bytes]), insertionKey: key });
    expect(errors).toEqual([]);
    expect(outline(editor)).toEqual(["scene:EXT. YARD - DAY", "character:DOG", "dialogue:Woof."]);
  });

  it("reads UTF-16 without a byte-order mark as UTF-8 text", () => {
    const bytes = utf16le("AB").subarray(2);
    expect(decodeFileText(bytes)).toBe("A\u0000B\u0000");
  });

  it("reports a native file that cannot be read as a screenplay and leaves the document as it was", async () => {
    const { editor, errors } = sampleEditor();
    const key = editor.getEditorState().read(() => $getRoot().getFirstDescendant()!.getParent()!.getKey());
    const report = vi.fn();
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await importNativeFile(editor, { file: new Blob(['{"settings":{}}']), insertionKey: key, report })).toBe("not-read");
    expect(report.mock.calls).toEqual([[NOT_A_SCREENPLAY]]);
    expect(errors).toEqual([]);
    expect(outline(editor)).toEqual(["scene:INT. HALL", "action:Quiet."]);
  });

  const randomBytes = (count: number) => {
    let seed = 7;
    return Uint8Array.from({ length: count }, () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24);
  };

  it.each([
    ["random bytes", () => randomBytes(3000), NOT_A_SCREENPLAY],
    ["text with a NUL byte", () => new TextEncoder().encode("INT. HALL\u0000\n"), NOT_A_SCREENPLAY],
    ["a file past the limit", () => new Uint8Array(IMPORT_LIMIT_BYTES + 1).fill(0x41), TOO_LARGE],
  ])("refuses %s, says so and changes nothing", async (_name, bytes, message) => {
    for (const run of [importFountainFile, importNativeFile]) {
      const { editor } = sampleEditor();
      const before = JSON.stringify(editor.getEditorState().toJSON());
      const key = editor.getEditorState().read(() => $getRoot().getLastDescendant()!.getParent()!.getKey());
      const report = vi.fn();
      expect(await run(editor, { file: new Blob([bytes()]), insertionKey: key, report })).toBe("not-read");
      expect(report.mock.calls).toEqual([[message]]);
      expect(JSON.stringify(editor.getEditorState().toJSON())).toBe(before);
    }
  });

  it("reports an insertion point that went away before the file was read", async () => {
    const { editor } = sampleEditor();
    const report = vi.fn();
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await importFountainFile(editor, { file: new Blob(["Rain."]), insertionKey: "gone", report })).toBe("not-read");
    expect(report.mock.calls).toEqual([[IMPORT_FAILED]]);
    expect(outline(editor)).toEqual(["scene:INT. HALL", "action:Quiet."]);
  });
});

describe("readImport", () => {
  it("in a worker, hands a file it cannot read as a screenplay to the page, which refuses it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const request = { kind: "tsln" as const, file: new Blob(['{"settings":{}}']), context: [] };
    expect(await readImport(request, true)).toEqual({ inPage: true });
    expect(await readImport(request)).toEqual({ refusal: NOT_A_SCREENPLAY });
  });
});

describe("isText", () => {
  const utf8 = (text: string) => new TextEncoder().encode(text);
  const latin1 = (text: string) => Uint8Array.from(Array.from(text), (c) => c.charCodeAt(0));
  it.each([
    ["plain ASCII", utf8("INT. HALL - DAY\n\nRain."), true],
    ["UTF-8 beyond ASCII", utf8("CAFÉ — “Ça va?” 🎬"), true],
    ["UTF-8 with one stray byte", new Uint8Array([...utf8("CAF"), 0xc9, ...utf8(" OPEN.\n")]), true],
    ["a truncated sequence at the end", new Uint8Array([...utf8("END "), 0xe2, 0x80]), true],
    ["UTF-16 with its mark", utf16le("INT. HALL"), true],
    ["Latin-1 text, a stray byte on every line", latin1("ÉTÉ\nÀ LA\nFIN.\nCAFÉ\n"), false],
    ["overlong and surrogate forms", new Uint8Array([0xc0, 0xaf, 0xed, 0xa0, 0x80, 0x41]), false],
    ["a NUL byte", utf8("A\u0000B"), false],
    ["UTF-16 holding a NUL", utf16le("A\u0000B"), false],
  ])("%s: %s", (_name, bytes, text) => {
    expect(isText(bytes)).toBe(text);
  });
});

describe("imports in parts", () => {
  // Each later part waits in a queue that the test runs.
  function queued() {
    const waiting: (() => void)[] = [];
    return { pause: (run: () => void) => (waiting.push(run), () => {}), next: () => waiting.shift()?.(), waiting };
  }
  const speeches = (count: number) => Array.from({ length: count }, (_, i) => `\nANN\nLine ${i}.`).join("\n");

  it("brings a long file in part by part, in order, where it was going", async () => {
    const { editor, errors } = sampleEditor();
    const key = setDocument(editor, [["scene", "INT. HALL"], ["action", ""], ["action", "After."]], 1);
    const text = speeches(30);
    const context = readingContext(editor, key);
    const parts = readApart(context.json, text, (t, k) => importFountain(fountainLines(t), k));
    expect(nodeCount(parts)).toBe(60);
    const { pause, next, waiting } = queued();
    const outcomes: string[] = [];
    insertInParts(editor, context, parts, { pause, done: (o) => outcomes.push(o), firstPartNodes: 25 });
    // The first part is in at once, the place of the next one held by an empty action.
    expect(outline(editor).slice(0, 3)).toEqual(["scene:INT. HALL", "character:ANN", "dialogue:Line 0."]);
    expect(outline(editor).slice(-2)).toEqual(["action:", "action:After."]);
    // Writing at the end meanwhile does not come between the parts.
    editor.update(() => ($getRoot().getLastDescendant()! as TextNode).setTextContent("After it all."), { discrete: true });
    while (waiting.length > 0) next();
    expect(outcomes).toEqual(["done"]);
    expect(errors).toEqual([]);
    const expected = Array.from({ length: 30 }, (_, i) => ["character:ANN", `dialogue:Line ${i}.`]).flat();
    expect(outline(editor)).toEqual(["scene:INT. HALL", ...expected, "action:After it all."]);
  });

  it("stops when the place of the next part is gone, keeping what came in, and says so", async () => {
    const { editor } = sampleEditor();
    const key = editor.getEditorState().read(() => $getRoot().getLastDescendant()!.getParent()!.getKey());
    const { pause, next } = queued();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const report = vi.fn();
    const outcome = importFountainFile(editor, { file: new Blob([speeches(60)]), insertionKey: key, report }, { pause, atOnceBytes: 0 });
    await vi.waitFor(() => expect(outline(editor).length).toBeGreaterThan(2));
    editor.update(() => {
      const place = ($getRoot().getLastChild() as ElementNode).getLastChild()!;
      place.remove();
    }, { discrete: true });
    next();
    expect(await outcome).toBe("stopped");
    expect(report.mock.calls).toEqual([[IMPORT_STOPPED]]);
    expect(outline(editor).slice(0, 4)).toEqual(["scene:INT. HALL", "action:Quiet.", "character:ANN", "dialogue:Line 0."]);
    expect(outline(editor).length).toBeLessThan(122);
  });

  it.each([
    ["a file up to the size that goes in at once, in one update", AT_ONCE_BYTES, 1],
    ["a larger one, in parts", 0, 2],
  ])("brings %s", async (_name, atOnceBytes, atLeast) => {
    const { editor } = sampleEditor();
    const key = editor.getEditorState().read(() => $getRoot().getLastDescendant()!.getParent()!.getKey());
    let updates = 0;
    editor.registerUpdateListener(({ dirtyElements }) => void (dirtyElements.size > 0 && updates++));
    const waiting: (() => void)[] = [];
    const outcome = importFountainFile(editor, { file: new Blob([speeches(60)]), insertionKey: key }, { pause: (run) => (waiting.push(run), () => {}), atOnceBytes });
    await vi.waitFor(() => expect(outline(editor).length).toBeGreaterThan(2));
    while (waiting.length > 0) waiting.shift()!();
    expect(await outcome).toBe("done");
    expect(updates === 1).toBe(atLeast === 1);
    expect(updates).toBeGreaterThanOrEqual(atLeast);
    expect(outline(editor)).toHaveLength(122);
  });

  it("pairs a file's opening dual dialogue cue with the speech before the insertion point", async () => {
    const { editor, errors } = editorWithErrors();
    const key = setDocument(editor, [["action", "They meet."], ["character", "ALICE"], ["dialogue", "Hi."]]);
    expect(await importFountainFile(editor, { file: new Blob(["\nBOB ^\nHello.\n\nThey laugh."]), insertionKey: key })).toBe("done");
    expect(errors).toEqual([]);
    expect(outline(editor)).toEqual(["action:They meet.", "dual_dialogue:character=ALICE|dialogue=Hi.|character=BOB|dialogue=Hello.", "action:They laugh."]);
  });

  it("gives the title page of a file once its content is in, and none for a file without one", async () => {
    for (const [text, expected] of [
      ["Title: Night Ferry\nAuthor: Ines Varga\n\nRain.", [[{ title: "Night Ferry", boldTitle: false, underlineTitle: false, author: "Ines Varga" }]]],
      ["\nRain.", []],
    ] as const) {
      const { editor } = editorWithErrors();
      const key = setDocument(editor, [["action", ""]]);
      const titlePage = vi.fn();
      expect(await importFountainFile(editor, { file: new Blob([text]), insertionKey: key, titlePage })).toBe("done");
      expect(outline(editor)).toEqual(["action:Rain."]);
      expect(titlePage.mock.calls).toEqual(expected);
    }
  });

  it("replaces an empty insertion element and keeps one that has text", async () => {
    for (const [start, expected] of [
      ["", ["scene:INT. HALL", "action:Rain."]],
      ["Quiet.", ["scene:INT. HALL", "action:Quiet.", "action:Rain."]],
    ] as const) {
      const { editor } = editorWithErrors();
      const key = setDocument(editor, [["scene", "INT. HALL"], ["action", start]]);
      await importFountainFile(editor, { file: new Blob(["\nRain."]), insertionKey: key });
      expect(outline(editor)).toEqual(expected);
    }
  });
});

describe("registerImportExportCommands", () => {
  it("answers every command at once and does the work afterwards", async () => {
    const { bridge } = hostWithSaveDialog(`${DATA_DIR}/Untitled.tsln`);
    const { editor } = sampleEditor();
    const unregister = registerImportExportCommands(editor);
    const key = editor.getEditorState().read(() => $getRoot().getLastDescendant()!.getParent()!.getKey());
    const settings = newScriptSettings();

    expect(editor.dispatchCommand(IMPORT_FOUNTAIN, { file: new Blob(["\nMore rain."]), insertionKey: key })).toBe(true);
    await vi.waitFor(() => expect(outline(editor)).toHaveLength(3));
    expect(editor.dispatchCommand(IMPORT_TSLN, { file: new Blob(['{"content":[{"type":"page_break"}]}']), insertionKey: key })).toBe(true);
    await vi.waitFor(() => expect(outline(editor)).toEqual(["scene:INT. HALL", "action:Quiet.", "page_break", "action:More rain."]));

    expect(editor.dispatchCommand(EXPORT_TSLN, settings)).toBe(true);
    await vi.waitFor(() => expect(bridge.readBytes("Untitled.tsln")).toBeDefined());
    expect(editor.dispatchCommand(EXPORT_FOUNTAIN, settings)).toBe(true);

    // The PDF export gets the document as it was when the command came, before any dialog.
    expect(editor.dispatchCommand(EXPORT_PDF, settings)).toBe(true);
    editor.update(() => $getRoot().getFirstDescendant()!.replace($createTextNode("CHANGED")), { discrete: true });
    // The PDF code loads on demand, so the call comes a little later.
    await vi.waitFor(() => expect(vi.mocked(exportPdf)).toHaveBeenCalled());
    const [snapshot, given] = vi.mocked(exportPdf).mock.calls[0];
    expect(JSON.stringify(snapshot)).toContain("INT. HALL");
    expect(given).toBe(settings);

    unregister();
    expect(editor.dispatchCommand(EXPORT_PDF, settings)).toBe(false);
  });
});
