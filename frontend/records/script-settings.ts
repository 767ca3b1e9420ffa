// The settings record of one script (one draft).
import { deepCopy, deepFreeze } from "./deep";
import type { ScreenplayElementName } from "./element-name";

export interface TitlePage {
  title: string;
  boldTitle: boolean;
  underlineTitle: boolean;
  byText: string;
  author: string;
  showTitlePage: boolean;
  basedOn: boolean;
  basedText: string;
  basedAuthor: string;
  /** "left" or "right". */
  footerAlign: string;
  includeAddress: boolean;
  address1: string;
  address2: string;
  includeEmail: boolean;
  email: string;
  includePhone: boolean;
  phone: string;
}

export interface PageSettings {
  /** Per cent. */
  zoom: number;
  linesPerPage: number;
  /** Margins in inches. */
  marginTop: number;
  marginLeft: number;
  marginRight: number;
  marginBottom: number;
  /** A `size` of `ThemeTables.pages`. */
  size: string;
}

export interface WidgetStatus {
  formatting: boolean;
  notes: boolean;
  characters: boolean;
  scenes: boolean;
  findReplace: boolean;
  importExport: boolean;
  goals: boolean;
}

export interface Goals {
  words: number | null;
  pages: number | null;
  minutes: number | null;
  showWords: boolean;
  showPages: boolean;
  showMinutes: boolean;
  wordsToday: number;
  pagesToday: number;
  minutesToday: number;
  wordStreak: number;
  pageStreak: number;
  minuteStreak: number;
  wordStreakToday: boolean;
  pageStreakToday: boolean;
  minuteStreakToday: boolean;
  /** month/day/year */
  today: string;
  initWords: number;
  initPages: number;
  totalMinutes: number;
}

export interface ElementSettings {
  charPerLine: number;
  /** 1 = a blank line above the element. */
  topMargin: number;
  /** Indents in inches inside the page margins. */
  marginLeft: number;
  marginRight: number;
}

export type ElementSettingsTable = Record<ScreenplayElementName, ElementSettings>;

export interface ScriptSettings {
  pageCount: number;
  baseId: string;
  folderId: string;
  revision: number;
  locked: boolean;
  lastModified: string;
  lastModifiedDeviceId: string;
  version: number;
  lastCloudSave: string;
  logline: string;
  titlePage: TitlePage;
  pages: PageSettings;
  showSceneNumbers: boolean;
  widgetStatus: WidgetStatus;
  highlightColor: string;
  goals: Goals;
  elements: ElementSettingsTable;
  /** What sets this draft apart from its siblings, shown after "Draft <n>"; "" for none. */
  draftNote: string;
}

/**
 * The start of this run in IMF-fixdate form ("Mon, 14 Dec 2026 19:13:58 GMT"),
 * taken once so every default copy of this run carries the same value.
 */
export const START_TIME_TEXT: string = new Date().toUTCString();

export const DEFAULT_SCRIPT_SETTINGS: Readonly<ScriptSettings> = deepFreeze({
  pageCount: 0,
  baseId: "",
  folderId: "",
  revision: 1,
  locked: false,
  lastModified: START_TIME_TEXT,
  lastModifiedDeviceId: "",
  version: 1,
  lastCloudSave: "",
  logline: "A catchy summary of the script...",
  titlePage: {
    title: "Untitled",
    boldTitle: true,
    underlineTitle: true,
    byText: "by",
    author: "John Doe",
    showTitlePage: true,
    basedOn: false,
    basedText: "",
    basedAuthor: "",
    footerAlign: "left",
    includeAddress: false,
    address1: "",
    address2: "",
    includeEmail: false,
    email: "",
    includePhone: false,
    phone: "",
  },
  pages: {
    zoom: 100,
    linesPerPage: 54,
    marginTop: 1,
    marginLeft: 1.5,
    marginRight: 1,
    marginBottom: 1,
    size: "letter",
  },
  showSceneNumbers: false,
  widgetStatus: {
    formatting: false,
    notes: false,
    characters: false,
    scenes: false,
    findReplace: false,
    importExport: false,
    goals: false,
  },
  highlightColor: "brown",
  goals: {
    words: null,
    pages: null,
    minutes: null,
    showWords: true,
    showPages: true,
    showMinutes: true,
    wordsToday: 0,
    pagesToday: 0,
    minutesToday: 0,
    wordStreak: 0,
    pageStreak: 0,
    minuteStreak: 0,
    wordStreakToday: false,
    pageStreakToday: false,
    minuteStreakToday: false,
    today: "1/1/2024",
    initWords: 0,
    initPages: 0,
    totalMinutes: 0,
  },
  elements: {
    scene: { charPerLine: 60, topMargin: 1, marginLeft: 0, marginRight: 0 },
    action: { charPerLine: 60, topMargin: 1, marginLeft: 0, marginRight: 0 },
    character: { charPerLine: 38, topMargin: 1, marginLeft: 2.2, marginRight: 0 },
    dialogue: { charPerLine: 35, topMargin: 0, marginLeft: 1, marginRight: 1.5 },
    parenthetical: { charPerLine: 20, topMargin: 0, marginLeft: 1.5, marginRight: 2.5 },
    transition: { charPerLine: 60, topMargin: 1, marginLeft: 0, marginRight: 0 },
    shot: { charPerLine: 60, topMargin: 1, marginLeft: 0, marginRight: 0 },
    custom: { charPerLine: 60, topMargin: 1, marginLeft: 0, marginRight: 0 },
  },
  draftNote: "",
});

/** A fresh, writable copy of the default settings record. */
export function newScriptSettings(): ScriptSettings {
  return deepCopy(DEFAULT_SCRIPT_SETTINGS) as ScriptSettings;
}

/** Whether the title page is still the one a new script starts with. */
export function isBlankTitlePage(page: TitlePage): boolean {
  const blank = DEFAULT_SCRIPT_SETTINGS.titlePage;
  return (Object.keys(blank) as (keyof TitlePage)[]).every((key) => page[key] === blank[key]);
}

/**
 * The settings with an imported file's title page laid over a blank one; a
 * title page the writer has filled in is kept as it is.
 */
export function withImportedTitlePage<T extends ScriptSettings>(settings: T, page: Partial<TitlePage>): T {
  if (!isBlankTitlePage(settings.titlePage)) return settings;
  return { ...settings, titlePage: { ...settings.titlePage, ...page } };
}
