import { describe, expect, it } from "vitest";
import { conformToTemplate } from "./conform";
import { DEFAULT_SCRIPT_SETTINGS, newScriptSettings, START_TIME_TEXT } from "./script-settings";
import { TextureImages } from "./texture-images";
import { colorOrFirst, darkTwinName, lightTwinName, pageSize, textureForMode, ThemeTables } from "./theme-tables";
import { DEFAULT_USER_RECORD, newUserRecord } from "./user-record";

type Loose = Record<string, any>;

function storedSettings(edit: (record: Loose) => void): Loose {
  const record = JSON.parse(JSON.stringify(DEFAULT_SCRIPT_SETTINGS)) as Loose;
  edit(record);
  return record;
}

describe("conformToTemplate", () => {
  it("adds a missing widgetStatus whole, as the last key", () => {
    const record = storedSettings((r) => delete r.widgetStatus);
    conformToTemplate(record, DEFAULT_SCRIPT_SETTINGS);
    expect(Object.keys(record).at(-1)).toBe("widgetStatus");
    expect(record.widgetStatus).toEqual({
      formatting: false, notes: false, characters: false, scenes: false,
      findReplace: false, importExport: false, goals: false,
    });
    expect(record.widgetStatus).not.toBe(DEFAULT_SCRIPT_SETTINGS.widgetStatus);
  });

  it("conforms the element entries: adds custom, drops dual_dialogue, fills fields", () => {
    const record = storedSettings((r) => {
      delete r.elements.custom;
      r.elements.dual_dialogue = { charPerLine: 1, topMargin: 1, marginLeft: 0, marginRight: 0 };
      delete r.elements.character.marginRight;
      r.elements.character.marginLeft = 3;
    });
    conformToTemplate(record, DEFAULT_SCRIPT_SETTINGS);
    expect(Object.keys(record.elements)).toEqual([
      "scene", "action", "character", "dialogue", "parenthetical", "transition", "shot", "custom",
    ]);
    expect(record.elements.custom).toEqual(DEFAULT_SCRIPT_SETTINGS.elements.custom);
    expect(record.elements.character).toEqual({ charPerLine: 38, topMargin: 1, marginLeft: 3, marginRight: 0 });
  });

  it.each([
    ["a number", 500],
    ["null", null],
  ])("keeps goals.words stored as %s", (_label, words) => {
    const record = storedSettings((r) => (r.goals.words = words));
    conformToTemplate(record, DEFAULT_SCRIPT_SETTINGS);
    expect(record.goals.words).toBe(words);
  });

  it("drops extra user fields and keeps stored values of any type", () => {
    const record: Loose = { ...newUserRecord(), cloudSave: true, token: 7, extra: "x", older: { a: 1 } };
    delete record.email;
    conformToTemplate(record, DEFAULT_USER_RECORD);
    expect(record).toEqual({ ...DEFAULT_USER_RECORD, cloudSave: true, token: 7 });
    expect(Object.keys(record).at(-1)).toBe("email");
  });

  it("replaces a non-record stored where a record belongs, and ignores a null record", () => {
    const record = storedSettings((r) => (r.titlePage = "broken"));
    conformToTemplate(record, DEFAULT_SCRIPT_SETTINGS);
    expect(record.titlePage).toEqual(DEFAULT_SCRIPT_SETTINGS.titlePage);
    expect(() => conformToTemplate(null, DEFAULT_SCRIPT_SETTINGS)).not.toThrow();
  });
});

describe("default records", () => {
  it("hands out fresh copies and never lets the default be written", () => {
    const a = newScriptSettings();
    a.titlePage.title = "Mine";
    expect(newScriptSettings().titlePage.title).toBe("Untitled");
    expect(() => {
      (DEFAULT_SCRIPT_SETTINGS.titlePage as Loose).title = "x";
    }).toThrow();
    expect(newUserRecord()).not.toBe(newUserRecord());
  });

  it("stamps lastModified once, in IMF-fixdate form", () => {
    expect(START_TIME_TEXT).toMatch(/^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT$/);
    expect(newScriptSettings().lastModified).toBe(START_TIME_TEXT);
    expect(newScriptSettings().lastModified).toBe(newScriptSettings().lastModified);
  });
});

describe("theme tables", () => {
  it("pairs nine light textures with nine dark twins", () => {
    const light = ThemeTables.textures.filter((t) => !t.dark).map((t) => t.name);
    const dark = ThemeTables.textures.filter((t) => t.dark).map((t) => t.name);
    expect(light).toHaveLength(9);
    expect(dark).toEqual(light.map(darkTwinName));
    expect(dark.map(lightTwinName)).toEqual(light);
    expect(textureForMode("funkyLines", true)).toBe("darkFunkyLines");
    expect(textureForMode("darkFunkyLines", false)).toBe("funkyLines");
    expect(textureForMode("funkyLines", false)).toBe("funkyLines");
  });

  it("gives every texture and logo an image; the stripes are data URLs", () => {
    expect(Object.keys(TextureImages)).toEqual([...Object.keys(TextureImages)].sort());
    expect(Object.keys(TextureImages)).toHaveLength(20);
    for (const texture of ThemeTables.textures) expect(texture.img).toBe(TextureImages[texture.name]);
    expect(TextureImages.stripes).toMatch(/^data:image\/png;base64,/);
    expect(TextureImages.darkStripes).toMatch(/^data:image\/png;base64,/);
    expect(TextureImages.concrete).not.toMatch(/^data:/);
  });

  it("derives 54 lines and 6 usable inches from both page sizes", () => {
    for (const size of ["letter", "a4"]) {
      const page = pageSize(size);
      expect(Math.floor(((page.height - page.marginTop - page.marginBottom) * 96) / 16)).toBe(54);
      expect(page.width - page.marginLeft - page.marginRight).toBeCloseTo(6, 10);
    }
  });

  it("falls back to the first colour for an unknown name", () => {
    expect(ThemeTables.colors).toHaveLength(23);
    expect(colorOrFirst("brown").primary).toBe("#BE7C4D");
    expect(colorOrFirst("chartreuse").name).toBe("magenta");
  });

  it("agrees with the default element settings", () => {
    for (const [name, settings] of Object.entries(DEFAULT_SCRIPT_SETTINGS.elements)) {
      const row = ThemeTables.elements.find((e) => e.name === name)!;
      expect([row.topMargin, row.marginLeft, row.marginRight]).toEqual([
        settings.topMargin, settings.marginLeft, settings.marginRight,
      ]);
    }
  });
});
