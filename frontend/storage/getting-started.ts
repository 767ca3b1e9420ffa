// The sample screenplay every new user finds first: two astronauts fix a
// fault on their station while their lines explain the editor. Plain
// document data, so it does not need the editor to exist.
import type {
  EditorStateJSON,
  ElementStyles,
  NoteRecord,
  SerializedDualDialogue,
  SerializedPage,
  SerializedRoot,
  SerializedScreenplayElement,
  SerializedText,
} from "../document/editor-state-json";
import type { ScreenplayElementName } from "../records/element-name";

const BOLD = 1;
const ITALIC = 2;

function run(text: string, format = 0): SerializedText {
  return { detail: 0, format, mode: "normal", style: "", text, type: "text", version: 1 };
}

// Blank line above each element type, as new elements of that type get it.
const TOP_MARGIN: Record<ScreenplayElementName, number> = {
  scene: 1,
  action: 1,
  character: 1,
  dialogue: 0,
  parenthetical: 0,
  transition: 1,
  shot: 1,
  custom: 1,
};

function element(
  type: ScreenplayElementName,
  text: string | SerializedText[],
  lines: number,
  extra: { notes?: NoteRecord[]; styles?: ElementStyles } = {},
): SerializedScreenplayElement {
  return {
    children: typeof text === "string" ? [run(text)] : text,
    direction: "ltr",
    format: "",
    indent: 0,
    type: "screenplay_element",
    version: 1,
    element: type,
    lines,
    notes: extra.notes ?? [],
    styles: extra.styles ?? { topMargin: TOP_MARGIN[type] },
  };
}

const shot = (text: string, lines: number) => element("shot", text, lines);
const scene = (text: string, lines: number) => element("scene", text, lines);
const action = (text: string, lines: number) => element("action", text, lines);
const cue = (text: string) => element("character", text, 2);
const paren = (text: string) => element("parenthetical", text, 1);
const line = (text: string | SerializedText[], lines: number, notes?: NoteRecord[]) =>
  element("dialogue", text, lines, { notes });
const transition = (text: string) => element("transition", text, 2);

function page(number: number, lines: number, children: SerializedPage["children"]): SerializedPage {
  return {
    children,
    direction: "ltr",
    format: "",
    indent: 0,
    type: "page",
    version: 1,
    number,
    lines,
    splitTop: false,
    splitBottom: false,
    contdCharacter: "",
  };
}

function dualDialogue(first: [string, string], second: [string, string]): SerializedDualDialogue {
  const speech = ([name, words]: [string, string]) => [cue(name), line(words, 1)];
  const elements = [...speech(first), ...speech(second)];
  return {
    type: "dual_dialogue",
    lines: 3,
    screenplayElements: elements.map((e) => ({
      element: e.element,
      html: `<span>${(e.children[0] as SerializedText).text}</span>`,
    })),
    screenplayElementsJSON: elements,
  };
}

const PAGE_ONE = page(1, 53, [
  shot("FADE IN:", 2),
  scene("INT. KESTREL STATION - COMMAND MODULE - DAY", 2),
  action(
    "Loose cables drift in the recycled air. Commander ROSA IBARRA (40s, unflappable) " +
      "floats at the main console. Engineer TEO MARSH " +
      "(30s, all elbows) tumbles in through the hatch, a tablet clamped under one arm.",
    5,
  ),
  cue("TEO"),
  paren("(out of breath)"),
  line("Commander, the writing software on this tablet keeps turning my scene headings into action lines!", 3),
  cue("ROSA"),
  paren("(without looking up)"),
  line(
    "That's the Tab key, Marsh. Press Tab and the element changes its type. " +
      "Start on a scene heading, press Tab once, and you're writing action.",
    5,
  ),
  cue("TEO"),
  line("And the margins? My dialogue sits much too far to the left.", 2),
  action("Rosa turns and plucks the tablet from his grip.", 2),
  cue("ROSA (CONT'D)"),
  line(
    "Settings, then Document. Every element has its own margins, on top of the page margins.",
    3,
  ),
  action("Behind them, a red light starts blinking. Nobody notices.", 2),
  cue("TEO"),
  line("So the page margins are 1.5 inches on the left and 1.0 on the right...", 2),
  cue("ROSA"),
  line(
    "And you want the dialogue 2.5 inches in from both edges of the paper. So the " +
      "dialogue margins are 1.0 on the left and 1.5 on the right. Add them up.",
    5,
  ),
  action("The blinking light starts to BEEP. Both astronauts freeze.", 2),
  cue("TEO"),
  line("Commander... did you save the document before you touched the settings?", 3),
]);

const PAGE_TWO = page(2, 51, [
  cue("ROSA"),
  line("Relax. It saves itself every minute, and Ctrl+S saves now.", 2),
  scene("INT. KESTREL STATION - MAINTENANCE BAY - MOMENTS LATER", 2),
  action("A panel hangs open. Sparks crawl along a bundle of wires. The beeping is louder here.", 3),
  cue("TEO"),
  paren("(reading a display)"),
  line("The disturbance is in the power relay. Somebody wired the backup the wrong way round.", 3),
  cue("ROSA"),
  line(
    "Then we leave a label for the next crew. Pick Custom in the element bar, then " +
      "centre it and set it in italics with the Formatting widget.",
    4,
  ),
  element("custom", [run("Warning: backup relay reversed. Do not touch.", ITALIC)], 2, {
    styles: { align: "center", topMargin: 1, marginLeft: 0, marginRight: 0 },
  }),
  cue("TEO"),
  line(
    [
      run("Very official. And when I need to shout, I make it "),
      run("bold", BOLD),
      run(" with the usual shortcut, Ctrl+B."),
    ],
    3,
  ),
  cue("ROSA"),
  paren("(gripping a wrench)"),
  line("When two of us talk at once, select both speeches and choose Dual Dialogue.", 3),
  action("They brace their feet and grab the relay together.", 2),
  dualDialogue(["ROSA", "On three!"], ["TEO", "Pulling now!"]),
  action("The relay comes loose with a CLUNK. The beeping stops. The lights flicker, then settle.", 3),
  scene("INT. KESTREL STATION - COMMAND MODULE - CONTINUOUS", 2),
  action("They drift back in. The red light on the console has gone dark. Rosa hands the tablet back.", 3),
  cue("TEO"),
  paren("(relieved)"),
  line("I'll write down what we did, in case it ever happens again.", 2),
]);

const NOTES: NoteRecord[] = [
  {
    id: "1718000000000",
    text: "Good. Keep every note in the Notebook widget, where the whole crew can find it.",
    edit: false,
    delete: false,
  },
  {
    id: "1718000060000",
    text: "Check the backup relay on every shift.",
    edit: false,
    delete: false,
  },
];

const PAGE_THREE = page(3, 45, [
  cue("ROSA"),
  line(
    "Good. Notes live in the Notebook widget, and the swap button puts a note's text " +
      "in place of the line it belongs to.",
    4,
    NOTES,
  ),
  action("Teo types with two fingers. The tablet chimes softly as each note drops into place.", 3),
  cue("ROSA (CONT'D)"),
  line(
    "And if the repair should come first in the report, open the Scenes widget and drag " +
      "that scene to the top.",
    4,
  ),
  cue("TEO"),
  paren("(grinning)"),
  line("Mission control will want a proper title page on the repair report, with my name on it.", 3),
  cue("ROSA"),
  line(
    "Settings, Title Page. Title, author and a contact e-mail. And you can hide the " +
      "whole page when you don't need it.",
    4,
  ),
  action("Teo fills in the fields and holds the tablet up like a trophy.", 3),
  cue("TEO"),
  line("And how do I send the whole thing home to Earth?", 2),
  cue("ROSA"),
  paren("(floating away)"),
  line("Export widget. One click and it's a PDF, ready to send. Now get some sleep, Marsh.", 3),
  cue("TEO"),
  line("Aye, Commander. Happy writing, wherever you are.", 2),
  transition("FADE OUT."),
]);

const ROOT: SerializedRoot = {
  children: [PAGE_ONE, PAGE_TWO, PAGE_THREE],
  direction: "ltr",
  format: "",
  indent: 0,
  type: "root",
  version: 1,
};

/** The sample's root node; callers store {root: GettingStartedScript}. */
export const GettingStartedScript: SerializedRoot = ROOT;

/** A fresh copy of the sample document, safe to change. */
export function gettingStartedDocument(): EditorStateJSON {
  return { root: structuredClone(ROOT) };
}
