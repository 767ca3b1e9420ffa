import { describe, expect, it } from "vitest";
import { EXPORT_NAME_MAX_BYTES, exportFileName, isPlainFileName } from "./file-names";

const bytes = (text: string) => new TextEncoder().encode(text).length;

describe("the name an export proposes", () => {
  it.each([
    ["Untitled", "pdf", "Untitled.pdf"],
    ["My Script", "fountain", "My Script.fountain"],
    ["Before/After", "fountain", "Before-After.fountain"],
    ["../../../../tmp/x", "pdf", "tmp-x.pdf"],
    ["/etc/passwd", "tsln", "etc-passwd.tsln"],
    ["C:\\Users\\x\\evil", "pdf", "C:-Users-x-evil.pdf"],
    ["Tab\there", "pdf", "Tab here.pdf"],
    ["Two\nlines\r\n", "pdf", "Two lines.pdf"],
    ["Bell\u0007 and \u007f delete", "pdf", "Bell and delete.pdf"],
    ["fdp.exe\u202E", "pdf", "fdp.exe.pdf"],
    [".hidden", "fountain", "hidden.fountain"],
    ["...And Then", "pdf", "And Then.pdf"],
    ["", "fountain", "Untitled.fountain"],
    ["   ", "pdf", "Untitled.pdf"],
    ["./", "pdf", "Untitled.pdf"],
    ["\n\t", "tsln", "Untitled.tsln"],
    ["-Dash- keeps its dash", "pdf", "-Dash- keeps its dash.pdf"],
    ["Café Noir", "pdf", "Café Noir.pdf"],
    // A save dialog reads a leading "~" as the home folder.
    ["~Draft Two", "pdf", "Draft Two.pdf"],
    ["~", "fountain", "Untitled.fountain"],
    ["~root", "tsln", "root.tsln"],
    ["~/notes", "pdf", "notes.pdf"],
    [" ~ ~.x", "pdf", "x.pdf"],
    ["Draft ~2", "pdf", "Draft ~2.pdf"],
    // Invisible marks leave no trace in the name.
    ["Zero\u200Bwidth", "pdf", "Zerowidth.pdf"],
    ["\u200B~Hidden tilde", "pdf", "Hidden tilde.pdf"],
    ["\uFEFFByte order", "fountain", "Byte order.fountain"],
    ["Soft\u00ADhyphen and word\u2060joiner", "pdf", "Softhyphen and wordjoiner.pdf"],
    ["Non\u200Cjoiner\u200Dand joiner", "pdf", "Nonjoinerand joiner.pdf"],
    ["Selector\uFE0F alone", "pdf", "Selector alone.pdf"],
    ["Tag\u{E0041} text", "pdf", "Tag text.pdf"],
    ["\u200B\u200C\uFEFF", "pdf", "Untitled.pdf"],
    ["Heart \u2764\uFE0F and family \u{1F469}\u200D\u{1F467}", "pdf", "Heart \u2764\uFE0F and family \u{1F469}\u200D\u{1F467}.pdf"],
  ])("%j as .%s proposes %j", (title, extension, name) => {
    expect(exportFileName(title, extension)).toBe(name);
  });

  it("takes anything that is not a text as no title", () => {
    expect(exportFileName(undefined, "pdf")).toBe("Untitled.pdf");
    expect(exportFileName({ title: "x" }, "pdf")).toBe("Untitled.pdf");
  });

  it.each([
    ["a 300-character title", "A".repeat(300), "A"],
    ["a title of two-byte letters", "é".repeat(150), "é"],
    ["a title of four-byte letters", "🎬".repeat(80), "🎬"],
    ["a title of joined emoji", "👩‍👩‍👧".repeat(30), "👩‍👩‍👧"],
  ])("cuts %s to at most 200 bytes, between characters", (_name, title, unit) => {
    const name = exportFileName(title, "fountain");
    expect(bytes(name)).toBeLessThanOrEqual(EXPORT_NAME_MAX_BYTES);
    expect(name.endsWith(".fountain")).toBe(true);
    const kept = name.slice(0, -".fountain".length);
    // Whole characters only, and as many as fit.
    expect(kept).toBe(unit.repeat(kept.length / unit.length));
    expect(bytes(kept + unit + ".fountain")).toBeGreaterThan(EXPORT_NAME_MAX_BYTES);
  });

  it("never cuts to a trailing space", () => {
    const name = exportFileName(`${"A".repeat(195)} ${"B".repeat(40)}`, "pdf");
    expect(name).toBe(`${"A".repeat(195)}.pdf`);
  });
});

describe("a plain file name", () => {
  it.each([
    ["6a1f-uuid", true],
    ["Script000001", true],
    ["with.point", true],
    ["", false],
    [".", false],
    ["..", false],
    ["../../evil", false],
    ["sub/dir", false],
    ["back\\slash", false],
    ["nul\0byte", false],
    [42, false],
    [null, false],
  ])("%j is %s", (text, plain) => {
    expect(isPlainFileName(text)).toBe(plain);
  });
});
