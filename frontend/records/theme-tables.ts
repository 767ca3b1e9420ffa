// The constant theme tables: colours, textures, element bar, element defaults
// and page sizes.
import type { TablerIcon } from "@tabler/icons-react";
import IconBracketsAngle from "@tabler/icons-react/icons/IconBracketsAngle";
import IconHaze from "@tabler/icons-react/icons/IconHaze";
import IconMessageCircle from "@tabler/icons-react/icons/IconMessageCircle";
import IconSettings from "@tabler/icons-react/icons/IconSettings";
import IconSpeakerphone from "@tabler/icons-react/icons/IconSpeakerphone";
import IconSquares from "@tabler/icons-react/icons/IconSquares";
import IconUser from "@tabler/icons-react/icons/IconUser";
import IconVideo from "@tabler/icons-react/icons/IconVideo";
import { deepFreeze } from "./deep";
import type { ElementName, ScreenplayElementName } from "./element-name";
import { TextureImages, type TextureName } from "./texture-images";

export interface ThemeColor {
  name: string;
  primary: string;
  primaryDark: string;
  primaryLight: string;
}

export interface ThemeTexture {
  name: TextureName;
  dark: boolean;
  img: string;
}

export interface ElementIcon {
  name: ScreenplayElementName;
  icon: TablerIcon;
}

export interface ElementDefaults {
  name: ElementName;
  topMargin: number;
  marginLeft: number;
  marginRight: number;
  /** Shown and printed in capitals. */
  upper: boolean;
}

export interface PageSize {
  size: string;
  width: number;
  height: number;
  marginTop: number;
  marginBottom: number;
  marginLeft: number;
  marginRight: number;
}

export interface ThemeTablesShape {
  colors: readonly ThemeColor[];
  textures: readonly ThemeTexture[];
  elementIcons: readonly ElementIcon[];
  elements: readonly ElementDefaults[];
  pages: readonly PageSize[];
}

function color(name: string, primary: string, primaryDark: string, primaryLight: string): ThemeColor {
  return { name, primary, primaryDark, primaryLight };
}

const LIGHT_TEXTURES = ["concrete", "natural", "funkyLines", "fabric", "dots", "stripes", "terrazzo", "spikes", "waves"] as const;

export const ThemeTables: ThemeTablesShape = freezeTables({
  colors: [
    color("magenta", "#AB3B73", "#80124A", "#BC628F"),
    color("yellow", "#E09F3E", "#B37820", "#E6B265"),
    color("brown", "#BE7C4D", "#895737", "#CB9671"),
    color("blue", "#2D7DD2", "#0F4885", "#5797DB"),
    color("green", "#5dA75C", "#338040", "#7DB97D"),
    color("gray", "#A1A1A1", "#4F4F4F", "#B4B4B4"),
    color("purple", "#7852a9", "#442b66", "#9173b9"),
    color("dust", "#917c6f", "#645348", "#a7968c"),
    color("red", "#b74848", "#842525", "#c56d6d"),
    color("pthalo", "#5e9d8b", "#3c654d", "#7eb1a2"),
    color("orange", "#e48051", "#ae5432", "#e99974"),
    color("olive", "#878843", "#4f502b", "#9fa069"),
    color("iron", "#5A5F68", "#383C43", "#7A808A"),
    color("aqua", "#5C7D7B", "#3C5350", "#7A9B98"),
    color("cobalt", "#2654A4", "#1A3A6E", "#5276BA"),
    color("vermilion", "#C74427", "#97301f", "#D26952"),
    color("blush", "#C97D85", "#8A5158", "#D5989E"),
    color("pine", "#2D5A3E", "#1B3A28", "#547D65"),
    color("indigo", "#4C3C88", "#2F2459", "#7364A1"),
    color("amber", "#D27D2C", "#95551B", "#DC9859"),
    color("cerulean", "#2F7CAB", "#1C5173", "#5897C1"),
    color("mulberry", "#8B436F", "#5D2B4A", "#A0668D"),
    color("sage", "#A2B48C", "#6D7A5E", "#B6C5A8"),
  ],
  textures: [
    ...LIGHT_TEXTURES.map((name) => ({ name, dark: false, img: TextureImages[name] })),
    ...LIGHT_TEXTURES.map((name) => {
      const twin = darkTwinName(name);
      return { name: twin, dark: true, img: TextureImages[twin] };
    }),
  ],
  elementIcons: [
    { name: "scene", icon: IconHaze },
    { name: "action", icon: IconSpeakerphone },
    { name: "character", icon: IconUser },
    { name: "dialogue", icon: IconMessageCircle },
    { name: "parenthetical", icon: IconBracketsAngle },
    { name: "transition", icon: IconSquares },
    { name: "shot", icon: IconVideo },
    { name: "custom", icon: IconSettings },
  ],
  elements: [
    { name: "scene", topMargin: 1, marginLeft: 0, marginRight: 0, upper: true },
    { name: "action", topMargin: 1, marginLeft: 0, marginRight: 0, upper: false },
    { name: "character", topMargin: 1, marginLeft: 2.2, marginRight: 0, upper: true },
    { name: "dialogue", topMargin: 0, marginLeft: 1, marginRight: 1.5, upper: false },
    { name: "parenthetical", topMargin: 0, marginLeft: 1.5, marginRight: 2.5, upper: false },
    { name: "transition", topMargin: 1, marginLeft: 0, marginRight: 0, upper: true },
    { name: "shot", topMargin: 1, marginLeft: 0, marginRight: 0, upper: true },
    { name: "custom", topMargin: 1, marginLeft: 0, marginRight: 0, upper: false },
    { name: "dual_dialogue", topMargin: 1, marginLeft: 0, marginRight: 0, upper: false },
    { name: "page_break", topMargin: 1, marginLeft: 0, marginRight: 0, upper: false },
  ],
  pages: [
    { size: "letter", width: 8.5, height: 11, marginTop: 1, marginBottom: 1, marginLeft: 1.5, marginRight: 1 },
    { size: "a4", width: 8.3, height: 11.7, marginTop: 1.35, marginBottom: 1.35, marginLeft: 1.5, marginRight: 0.8 },
  ],
} satisfies ThemeTablesShape);

// The icons are component objects of the icon library: their entries are
// frozen, the components themselves are left alone.
function freezeTables(tables: ThemeTablesShape): ThemeTablesShape {
  deepFreeze(tables.colors);
  deepFreeze(tables.textures);
  deepFreeze(tables.elements);
  deepFreeze(tables.pages);
  tables.elementIcons.forEach((entry) => Object.freeze(entry));
  Object.freeze(tables.elementIcons);
  return Object.freeze(tables);
}

/** The colour row of a name, or undefined. */
export function findColor(name: string): ThemeColor | undefined {
  return ThemeTables.colors.find((row) => row.name === name);
}

/** The colour row of a name; an unknown name takes the first row. */
export function colorOrFirst(name: string): ThemeColor {
  return findColor(name) ?? ThemeTables.colors[0];
}

export function findTexture(name: string): ThemeTexture | undefined {
  return ThemeTables.textures.find((row) => row.name === name);
}

/** "dark" + the light name with its first letter in capitals. */
export function darkTwinName(lightName: string): TextureName {
  return ("dark" + lightName.charAt(0).toUpperCase() + lightName.slice(1)) as TextureName;
}

/** The inverse of `darkTwinName`: "darkFunkyLines" gives "funkyLines". */
export function lightTwinName(darkName: string): TextureName {
  const rest = darkName.slice(4);
  return (rest.charAt(0).toLowerCase() + rest.slice(1)) as TextureName;
}

/** The texture name for the other theme: a light name in dark mode gets its twin and back. */
export function textureForMode(name: string, darkMode: boolean): string {
  const isDark = findTexture(name)?.dark;
  if (isDark === undefined || isDark === darkMode) return name;
  return darkMode ? darkTwinName(name) : lightTwinName(name);
}

export function elementDefaults(name: ElementName): ElementDefaults {
  const row = ThemeTables.elements.find((entry) => entry.name === name);
  if (!row) throw new Error(`unknown element type: ${name}`);
  return row;
}

/** The page size row; an unknown size falls back to letter. */
export function pageSize(size: string): PageSize {
  return ThemeTables.pages.find((row) => row.size === size) ?? ThemeTables.pages[0];
}
