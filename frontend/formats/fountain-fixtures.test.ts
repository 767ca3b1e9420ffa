// Short scripts written the way writers write them: each must give exactly
// these elements, notes and marks, and export then import must give them
// again, cycle after cycle.
import { readdirSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { newScriptSettings } from "../records/script-settings";
import { exportFountain } from "./fountain-export";
import { importText, outline } from "./test-kit";

const folder = new URL("./fountain-fixtures/", import.meta.url);
const fixture = (name: string) => readFileSync(new URL(name, folder), "utf8");


const EXPECTED: Record<string, string[]> = {
  "harbour-night.fountain": [
    "action:FADE IN:",
    "scene:EXT. HARBOUR WALL - NIGHT",
    "action:Rain sheets across the quay. A tug's horn, far off.",
    "action:MARGIT (60s), oilskin buttoned to the chin, walks the wall with a torch.",
    "character:MARGIT",
    "parenthetical:(to herself)",
    "dialogue:Three boats out, and two back.<br>The third one always takes its time.",
    "character:JONAS (O.S.)",
    "dialogue:Margit! Wait--",
    "action:She turns. JONAS (20s) runs up, out of breath.",
    "character:JONAS",
    "dialogue:...the radio. They called in.",
    "character:MARGIT",
    "dialogue:And?",
    "character:JONAS",
    "dialogue:They're coming round the point.<br>Slowly. But they're coming.",
    "transition: CUT TO:",
    "scene:INT. HARBOUR OFFICE - CONTINUOUS",
    "action:A kettle rattles on a ring.",
    "custom{center}:THE END",
  ],
  "kitchen-six.fountain": [
    "scene:INT. KITCHEN - 6:00 AM",
    "action:Dawn through blinds. PIA (9) pours cereal; most of it lands in the bowl.",
    "character:PIA",
    "dialogue:Dad says the [2:milk] is off.",
    "parenthetical:(sniffs it)",
    "dialogue:It's not [8:that] off.",
    // The note goes with what it follows, and out of the text.
    "dual_dialogue:character=BEN (CONT’D)|dialogue=...it is, though.|character=BEN|dialogue=Don't. [[Ben might be off screen here.]]",
    "action{lyric}:Happy birthday to you",
    "page_break",
    "scene:INT. HALLWAY - LATER",
    "action:A note taped to the door: *DO NOT OPEN*.",
  ],
  "lighthouse-cr.fountain": [
    "scene:EXT. LIGHTHOUSE - DUSK",
    "action:The lamp turns.",
    "character:KEEPER",
    "parenthetical:(calling up)",
    "dialogue:Anyone there?<br>Anyone at all?",
    "transition:SMASH CUT TO:",
    "scene:INT. LAMP ROOM - NIGHT",
    "action:No one.",
  ],
  "car-crlf.fountain": [
    "scene:INT. CAR - DAY",
    "character:ODA",
    "dialogue:[1:Left] at the lights.<br>No, [2:your] left.",
    "transition:CUT TO:",
  ],
  "night-ferry.fountain": [
    "scene{#1}:EXT. QUAY - NIGHT",
    "action:The ferry HORN sounds. [[Sound: use the long horn.]]",
    "action:          Ines --<br>          out of breath, bag in hand.",
    // Three blank lines: the two past the first stay, at the top of the action.
    "action:<br><br>She stops. The gangway is up. [[Ask the harbour master\n\nabout the lights.]]",
    "character:INES",
    "dialogue:Wait! [2:Please.]<br><br>Please wait.",
    "character:DECKHAND (o.s.)",
    "dialogue:Five * three is fifteen, love. Call john_smith@example.org, or dial *69.",
    "character:McDUCK",
    "dialogue{lyric}:Row, row, row the boat<br>gently down the stream",
    "action{lyric}:Merrily, merrily",
    "custom{center}:INTERMISSION<br>twenty minutes",
    "action:CUT TO:",
    "action:Nobody moves.",
    "scene{#1A}:INT. FERRY - BRIDGE",
    "action:The CAPTAIN watches the quay.",
    "character:CAPTAIN",
    "parenthetical:(to the radio)",
    "dialogue:*They share a look.",
    "action:It is BAD.*",
    "transition: Burn to white.",
    "page_break",
    "scene{#I-1-A}:INT. FERRY - HOLD",
    "dual_dialogue:character=BRANDT|dialogue=Left.|character=INES|dialogue=Right.",
    "scene{#110A}:LATER",
    "transition:SMASH CUT TO:",
  ],
};

const full = (editor: ReturnType<typeof importText>) => outline(editor, { notes: true, styles: true });

describe("Fountain fixtures", () => {
  it("covers every fixture file", () => {
    expect(readdirSync(folder).sort()).toEqual(Object.keys(EXPECTED).sort());
  });

  it.each(Object.entries(EXPECTED))("%s gives its elements", (name, expected) => {
    expect(full(importText(fixture(name)))).toEqual(expected);
  });

  it.each(Object.keys(EXPECTED))("%s comes back the same over three cycles", (name) => {
    let editor = importText(fixture(name));
    const first = exportFountain(editor, newScriptSettings());
    for (let cycle = 0; cycle < 3; cycle++) {
      const again = importText(exportFountain(editor, newScriptSettings()));
      expect(full(again)).toEqual(full(editor));
      expect(exportFountain(again, newScriptSettings())).toBe(first);
      editor = again;
    }
  });
});
