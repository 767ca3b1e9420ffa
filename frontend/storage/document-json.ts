// The stored form of a screenplay document, as far as storage needs to know
// it: a root of pages holding elements and blocks. The editor reads and
// writes the same JSON.

export interface TextJSON {
  detail: number;
  format: number;
  mode: "normal" | "token" | "segmented";
  style: string;
  text: string;
  type: "text";
  version: 1;
}

export interface LineBreakJSON {
  type: "linebreak";
  version: 1;
}

export interface NoteJSON {
  id: string;
  text: string;
  edit?: boolean;
  delete?: boolean;
}

export interface ScreenplayElementJSON {
  children: (TextJSON | LineBreakJSON)[];
  direction: "ltr" | "rtl" | null;
  format: string;
  indent: number;
  type: "screenplay_element";
  version: 1;
  element: string;
  lines: number;
  notes: NoteJSON[];
  styles: Record<string, unknown>;
}

export interface DualDialogueJSON {
  type: "dual_dialogue";
  lines: number;
  screenplayElements: { element: string; html: string }[];
  screenplayElementsJSON: ScreenplayElementJSON[];
}

export interface PageBreakJSON {
  type: "page_break";
  lines: number;
}

export interface PageJSON {
  children: (ScreenplayElementJSON | DualDialogueJSON | PageBreakJSON)[];
  direction: "ltr" | "rtl" | null;
  format: string;
  indent: number;
  type: "page";
  version: 1;
  number: number;
  lines: number;
  splitTop: boolean;
  splitBottom: boolean;
  contdCharacter: string;
}

export interface RootJSON {
  children: PageJSON[];
  direction: "ltr" | "rtl" | null;
  format: string;
  indent: number;
  type: "root";
  version: 1;
}

export interface EditorStateJSON {
  root: RootJSON;
}
