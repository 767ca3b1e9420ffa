import { describe, expect, it } from "vitest";
import { newScriptSettings } from "../records/script-settings";
import { advanceCorrection, countedAdvance, pageGeometryVariables } from "./page-geometry";

function geometry(zoom: number | undefined, size = "letter") {
  const settings = newScriptSettings();
  const pages = { ...settings.pages, size, zoom: zoom as number };
  if (size === "a4") Object.assign(pages, { marginTop: 1.35, marginBottom: 1.35, marginLeft: 1.5, marginRight: 0.8 });
  return pageGeometryVariables(pages, settings.elements);
}

describe("page geometry", () => {
  it.each([
    // zoom, page width, page height, left margin, font size
    [87.5, "714px", "924px", "126px", "14px"],
    [100, "816px", "1056px", "144px", "16px"],
    [120, "979.2px", "1267.2px", "172.8px", "19.2px"],
    [undefined, "816px", "1056px", "144px", "16px"],
    [0, "816px", "1056px", "144px", "16px"],
  ])("a letter page at zoom %s", (zoom, width, height, left, font) => {
    const v = geometry(zoom);
    expect([v["--page-width"], v["--page-height"], v["--page-margin-left"], v["--font-size"]]).toEqual([width, height, left, font]);
  });

  it("rounds an A4 page down to the hundredth of a pixel", () => {
    const v = geometry(100, "a4");
    expect([v["--page-width"], v["--page-height"], v["--page-margin-top"], v["--page-margin-right"]]).toEqual([
      "796.8px",
      "1123.19px",
      "129.6px",
      "76.8px",
    ]);
  });

  it("sets both margins of every element type and the zoom factor", () => {
    const v = geometry(87.5);
    expect(v["--zoom-factor"]).toBe("0.875");
    expect([v["--character-margin-left"], v["--dialogue-margin-right"], v["--parenthetical-margin-right"]]).toEqual([
      "184.8px",
      "126px",
      "210px",
    ]);
    expect(Object.keys(v).filter((name) => /^--(?!page-)\w+-margin-(left|right)$/.test(name))).toHaveLength(16);
    expect(v["--custom-margin-left"]).toBe("0px");
  });
});

describe("advance correction", () => {
  it.each([
    // drawn advance, zoom, letter spacing
    [9.59375, 100, "0px"],
    [10, 100, "-0.40625px"],
    [8, 87.5, "0.39453125px"],
    [11.5050048828125, 120, `${11.5125 - 11.5050048828125}px`],
    [0, 100, "0px"], // nothing drawn yet: no correction
  ])("a drawn advance of %s px at %s %%", (drawn, zoom, spacing) => {
    expect(advanceCorrection(drawn, countedAdvance(zoom))).toBe(spacing);
  });
});
