import { createHeadlessEditor } from "@lexical/headless";
import { describe, expect, it } from "vitest";
import { ScreenplayNodes } from "../../document";
import { el, flowSettings, setDocument } from "../../layout/flow-test-kit";
import { registerPagination } from "../../layout/pagination";
import { countsReader } from "./writing-clock";

describe("countsReader", () => {
  it("counts a script just opened as paginated, so opening it is no writing", () => {
    const editor = createHeadlessEditor({
      nodes: [...ScreenplayNodes],
      onError: (error) => {
        throw error;
      },
    });
    // Stored on one page without line totals, as a file from elsewhere may be.
    setDocument(editor, [Array.from({ length: 10 }, (_, k) => el("action", "a".repeat(120) + k))]);
    const settings = flowSettings(12);
    registerPagination(editor, () => settings);

    // The clock's first tick comes before the re-pagination has been committed.
    const first = countsReader(editor)(12);
    expect(first.pages).toBe(3 + 3 / 12);
    expect(first.words).toBe(10);
  });
});
