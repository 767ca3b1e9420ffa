// The theme variables on the document root, which every screen's style reads.
import { isPlainRecord } from "../../records/deep";
import { textureImage } from "../../records/texture-images";
import { DEFAULT_USER_RECORD } from "../../records/user-record";
import { colorOrFirst, findTexture } from "../../records/theme-tables";

export interface ThemeChoice {
  themeColor: string;
  darkMode: boolean;
  backgroundImage: string;
}

declare global {
  interface Window {
    /** The device's sign-in theme as the host read it before the page loaded; absent when none is kept. */
    __HOST_FIRST_THEME__?: unknown;
  }
}

/**
 * The theme the host painted the window's first frame in: the device's
 * sign-in theme, its missing parts and a device without one taking the
 * default user record's, as start-up's choice of the sign-in theme does.
 */
export function firstFrameTheme(): ThemeChoice {
  const { themeColor, darkMode, backgroundImage } = DEFAULT_USER_RECORD;
  const theme: ThemeChoice = { themeColor, darkMode, backgroundImage };
  const given = typeof window !== "undefined" ? window.__HOST_FIRST_THEME__ : undefined;
  if (!isPlainRecord(given) || typeof given.themeColor !== "string" || given.themeColor === "") return theme;
  theme.themeColor = given.themeColor;
  if (typeof given.backgroundImage === "string") theme.backgroundImage = given.backgroundImage;
  if (typeof given.darkMode === "boolean") theme.darkMode = given.darkMode;
  return theme;
}

/** The image of the theme's texture, if it names one. Only real textures: a logo name must not become the page background. */
export function themeTexture(backgroundImage: string): string | undefined {
  return findTexture(backgroundImage) ? textureImage(backgroundImage) : undefined;
}

/** The variables `applyTheme` sets, by name. `--silver` keeps its style-sheet value. */
export function themeVariables(themeColor: string, darkMode: boolean, backgroundImage: string): Record<string, string> {
  const row = colorOrFirst(themeColor);
  const image = themeTexture(backgroundImage);
  return {
    "--primary": row.primary,
    "--primary-dark": row.primaryDark,
    "--primary-light": row.primaryLight,
    "--white": darkMode ? "#333" : "#FFF",
    "--gray": darkMode ? "#FFF" : "#474350",
    "--black": darkMode ? "#FFF" : "#000",
    "--background-image": image ? `url("${image}")` : "none",
  };
}

export function applyTheme(themeColor: string, darkMode: boolean, backgroundImage: string): void {
  const style = document.documentElement.style;
  for (const [name, value] of Object.entries(themeVariables(themeColor, darkMode, backgroundImage))) {
    style.setProperty(name, value);
  }
}

export function sameTheme(a: ThemeChoice, b: ThemeChoice): boolean {
  return a.themeColor === b.themeColor && a.darkMode === b.darkMode && a.backgroundImage === b.backgroundImage;
}
