import { describe, expect, it, vi } from "vitest";
import { importFountain } from "./fountain-import";
import { editorWithErrors, outline, setDocument } from "./test-kit";

vi.mock("../document/dual-dialogue", async (original) => ({
  ...(await original<typeof import("../document/dual-dialogue")>()),
  $replaceRunWithDualDialogue: () => {
    throw new Error("cannot build");
  },
}));

describe("importFountain when a dual dialogue cannot be built", () => {
  it("logs the failure and keeps the cues and speeches as ordinary elements", () => {
    const { editor, errors } = editorWithErrors();
    const key = setDocument(editor, [["action", ""]]);
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    editor.update(() => importFountain(["", "ALICE", "Hi.", "", "BOB ^", "Yo."], key), { discrete: true });
    const logged = log.mock.calls.map((call) => call[0]);
    log.mockRestore();
    expect(errors).toEqual([]);
    expect(logged).toEqual(["Error generating dual dialogue node(s)"]);
    expect(outline(editor)).toEqual(["character:ALICE", "dialogue:Hi.", "character:BOB", "dialogue:Yo."]);
  });
});
