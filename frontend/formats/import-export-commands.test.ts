import { afterEach, describe, expect, it, vi } from "vitest";
import { $getRoot, $createTextNode } from "lexical";
import { setBridge } from "../host/invoke";
import { exportPdf } from "../pdf/export-pdf";
import { hostWithSaveDialog } from "../pdf/test-kit";
import { newScriptSettings } from "../records/script-settings";
import { DATA_DIR } from "../tests/fake-bridge";
import { exportFountain } from "./fountain-export";
import {
  EXPORT_FOUNTAIN,
  EXPORT_PDF,
  EXPORT_TSLN,
  exportFountainFile,
  exportNativeFile,
  IMPORT_FOUNTAIN,
  IMPORT_TSLN,
  importFountainFile,
  importNativeFile,
  registerImportExportCommands,
} from "./import-export-commands";
import { decodeFileText } from "./read-picked-file";
import { editorWithErrors, outline, setDocument } from "./test-kit";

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
    expect(await run(sampleEditor().editor, newScriptSettings())).toBe(false);
    expect(log).toHaveBeenCalledWith(line, "failed to open file at path: x with error: disk full");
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

  it("discards a native import that fails, leaving the document as it was", async () => {
    const { editor, errors } = sampleEditor();
    const key = editor.getEditorState().read(() => $getRoot().getFirstDescendant()!.getParent()!.getKey());
    await importNativeFile(editor, { file: new Blob(['{"settings":{}}']), insertionKey: key });
    expect(errors).toHaveLength(1);
    expect(outline(editor)).toEqual(["scene:INT. HALL", "action:Quiet."]);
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
