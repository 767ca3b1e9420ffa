import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../host/invoke";
import { newScriptSettings } from "../records/script-settings";
import { DATA_DIR } from "../tests/fake-bridge";
import { exportPdf } from "./export-pdf";
import { doc, dual, el, hostWithSaveDialog, page, testFaces } from "./test-kit";

afterEach(() => {
  setBridge(null);
  vi.restoreAllMocks();
});

describe("exportPdf", () => {
  it("asks for a path named after the title and writes the PDF there", async () => {
    const { bridge, asked } = hostWithSaveDialog(`${DATA_DIR}/Untitled.pdf`);
    await exportPdf(doc(page([el("action", "Hello.")])), newScriptSettings(), testFaces());
    expect(asked).toEqual([{ options: { defaultPath: "Untitled.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] } }]);
    const bytes = bridge.readBytes("Untitled.pdf");
    expect(new TextDecoder().decode(bytes?.subarray(0, 5))).toBe("%PDF-");
    const write = bridge.calls.find((call) => call.cmd === "plugin:fs|write_file");
    expect(write?.options?.headers).toEqual({ path: encodeURIComponent(`${DATA_DIR}/Untitled.pdf`) });
  });

  it("proposes a safe file name for a title that names folders", async () => {
    const { asked } = hostWithSaveDialog(null);
    const settings = newScriptSettings();
    settings.titlePage.title = "Before/After\n";
    await exportPdf(doc(page([el("action", "Hello.")])), settings, testFaces());
    expect(asked).toEqual([{ options: expect.objectContaining({ defaultPath: "Before-After.pdf" }) }]);
  });

  it("does nothing more when the dialog is cancelled", async () => {
    const { bridge } = hostWithSaveDialog(null);
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await exportPdf(doc(page([el("action", "Hello.")])), newScriptSettings(), testFaces());
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["plugin:dialog|save"]);
    expect(log).not.toHaveBeenCalled();
  });

  it("logs the error and its stack and writes nothing when the description cannot be built", async () => {
    const { bridge } = hostWithSaveDialog(`${DATA_DIR}/Untitled.pdf`);
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await exportPdf(doc(page([dual(el("dialogue", "No cue first."), el("character", "A"))])), newScriptSettings(), testFaces());
    expect(log.mock.calls.map((call) => String(call[0]).split(" ")[0])).toEqual(["Error:", "Stack"]);
    expect(String(log.mock.calls[1][0])).toMatch(/^Stack trace: /);
    expect(bridge.calls.some((call) => call.cmd === "plugin:fs|write_file")).toBe(false);
  });
});
