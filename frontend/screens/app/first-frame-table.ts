// What the host needs to paint the window's first frame in the splash's
// colour before the page has loaded. The build writes it beside the page
// shell; the host reads it at start. Only plain modules are imported here:
// the build configuration imports this file.
import { DEFAULT_USER_RECORD } from "../../records/user-record";
import { THEME_COLOR_ROWS } from "../../records/theme-colors";
import type { ThemeChoice } from "./theme";

/** Its path in the build's output folder, and so in the host's asset table. */
export const FIRST_FRAME_TABLE_FILE = "first-frame.json";

export interface FirstFrameTable {
  /** The application store, where the device keeps its sign-in theme under the names of `defaultTheme`'s fields. */
  store: string;
  /** Keys and values of the store are scrambled with it. */
  scrambleCharacter: string;
  /** The theme of a device that keeps none. */
  defaultTheme: ThemeChoice;
  /** The splash colour (primary dark) of every theme colour by name, in table order: an unknown name takes the first. */
  splashColors: [name: string, color: string][];
}

export function firstFrameTable(store: string, scrambleCharacter: string): FirstFrameTable {
  const { themeColor, darkMode, backgroundImage } = DEFAULT_USER_RECORD;
  return {
    store,
    scrambleCharacter,
    defaultTheme: { themeColor, darkMode, backgroundImage },
    splashColors: THEME_COLOR_ROWS.map(([name, , primaryDark]) => [name, primaryDark]),
  };
}
