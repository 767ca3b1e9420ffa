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
import { THEME_COLOR_ROWS } from "./theme-colors";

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
  colors: THEME_COLOR_ROWS.map(([name, primary, primaryDark, primaryLight]) => color(name, primary, primaryDark, primaryLight)),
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

// Asked once for every element a script opens with.
const ELEMENT_ROWS = new Map(ThemeTables.elements.map((row) => [row.name, row]));

export function elementDefaults(name: ElementName): ElementDefaults {
  const row = ELEMENT_ROWS.get(name);
  if (!row) throw new Error(`unknown element type: ${name}`);
  return row;
}

/** The page size row; an unknown size falls back to letter. */
export function pageSize(size: string): PageSize {
  return ThemeTables.pages.find((row) => row.size === size) ?? ThemeTables.pages[0];
}
