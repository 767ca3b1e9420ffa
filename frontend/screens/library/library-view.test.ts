import { describe, expect, it } from "vitest";
import type { ScriptSummary } from "../../library/types";
import { countOf, draftLabel, draftsOf, exitCardName, familiesOf, keptBothText, pagesToOneDecimal, screenplaysInFolder } from "./library-view";
import { pagesText } from "../ui/counts";

const draft = (id: string, baseId: string, revision: number, title: string, folderId = ""): ScriptSummary => ({
  id, baseId, revision, locked: false, title, pageCount: 1, folderId,
});

describe("families", () => {
  const list = [
    draft("a1", "A", 1, "zebra"),
    draft("b1", "B", 1, "Apple", "F"),
    draft("a3", "A", 3, "Anteater"),
    draft("a2", "A", 2, "yak"),
    draft("c1", "C", 1, "banana"),
  ];

  it("keeps the latest draft of each screenplay, sorted by its title", () => {
    expect(familiesOf(list).map((f) => f.id)).toEqual(["a3", "b1", "c1"]);
  });

  it("keeps only the screenplays of a folder when one is given", () => {
    expect(familiesOf(list, "").map((f) => f.id)).toEqual(["a3", "c1"]);
    expect(familiesOf(list, "F").map((f) => f.id)).toEqual(["b1"]);
    expect(familiesOf(list, "empty")).toEqual([]);
  });

  it("lists a screenplay's drafts from the highest revision and counts screenplays per folder", () => {
    expect(draftsOf(list, "A").map((d) => d.revision)).toEqual([3, 2, 1]);
    expect(screenplaysInFolder([...list, draft("b2", "B", 2, "Apple", "F")], "F")).toBe(1);
    expect(screenplaysInFolder(list, "")).toBe(2);
  });
});

describe("texts of the cards and the information", () => {
  it.each([
    [0, "page", "0 pages"],
    [1, "page", "1 page"],
    [2, "page", "2 pages"],
    [0, "screenplay", "0 screenplays"],
    [1, "screenplay", "1 screenplay"],
  ])("%i %s reads %j", (count, word, expected) => {
    expect(countOf(count, word)).toBe(expected);
  });

  it.each([
    [1, "1"],
    [2.75, "2.8"],
    [3, "3"],
    [2.96, "3"],
    [0, "0"],
  ])("a page count of %f reads %s", (count, expected) => {
    expect(pagesToOneDecimal(count)).toBe(expected);
  });

  // One figure wherever a script's pages are shown: card, information line, statistics.
  it.each([
    [1.2, "1.2 pages"],
    [1, "1 page"],
    [0.96, "1 page"],
    [1 / 54, "0 pages"],
    [2.75, "2.8 pages"],
  ])("a script of %f pages shows %j", (count, expected) => {
    expect(pagesText(count)).toBe(expected);
  });

  it("cuts a folder name longer than 24 characters on the Exit card", () => {
    expect(exitCardName("A".repeat(24))).toBe("A".repeat(24));
    expect(exitCardName("abcdefghijklmnopqrstuvwxyz1234")).toBe("abcdefghijklmnopqrstuvwx...");
  });
});

describe("drafts kept from two devices", () => {
  it.each([
    [3, "", "Draft 3"],
    [3, undefined, "Draft 3"],
    [3, "this device, 18 Dec 16:40", "Draft 3 (this device, 18 Dec 16:40)"],
  ])("draft %i with the note %j reads %j", (revision, draftNote, label) => {
    expect(draftLabel({ revision, draftNote })).toBe(label);
  });

  it("tells the writer which draft holds which text", () => {
    expect(keptBothText({ title: "Orbit", revision: 2, keptRevision: 3, keptNote: "this device, 18 Dec 16:40" })).toBe(
      '"Orbit" was changed on this computer and on another device since they were last in step. ' +
        "Both versions are kept: Draft 2 holds the one saved in the cloud, and Draft 3 (this device, 18 Dec 16:40) holds the one from this computer.",
    );
  });
});
