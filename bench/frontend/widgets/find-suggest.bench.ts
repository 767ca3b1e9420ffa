// Figures for find and replace and for the suggestion list on the generated
// feature-length script, paginated as the editor holds it: a search of a
// common word with its first hit marked, replace all of that word, and the
// options of a cue and of a heading. Goal for each: well inside a 16 ms frame.
import type { LexicalEditor } from "lexical";
import { bench, describe } from "vitest";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { cueOptions, headingOptions } from "../../../frontend/screens/widgets/autocomplete";
import { $findHits, $markHit, $replaceAll } from "../../../frontend/screens/widgets/find-replace";
import { $documentLists, sceneLocations } from "../../../frontend/screens/workspace/document-lists";
import { featureScriptEditor } from "../kit";

const settings = newScriptSettings();

const paginatedScript = (): LexicalEditor => featureScriptEditor(settings);

const editor = paginatedScript();
const hitsOf = (term: string) => editor.getEditorState().read(() => $findHits(term));
const locations = sceneLocations(editor.getEditorState().read($documentLists).sceneList);
const names = ["MAYA", "DANIEL", "ROSA", "OLD MAN", "THEO", "DETECTIVE HALE", "JUNE", "MARCUS", "NURSE", "KIT"];
console.log(`"THE" has ${hitsOf("THE").length} hits, "KETTLE" ${hitsOf("KETTLE").length}; ${locations.length} locations`);

const options = { iterations: 30, time: 0, warmupIterations: 3, warmupTime: 0, throws: true };

describe("find and replace, 120-page script", () => {
  bench(
    'search "THE" and mark its first hit',
    () => editor.update(() => void $markHit($findHits("THE")[0], 3), { discrete: true }),
    options,
  );
  bench('search "KETTLE" (no hit)', () => void editor.getEditorState().read(() => $findHits("KETTLE")), options);
  // The same text in its place, so every run starts from the same script.
  bench(
    'replace all of "THE" (search included)',
    () => editor.update(() => void $replaceAll($findHits("THE"), 3, "the"), { discrete: true }),
    options,
  );
});

describe("suggestions, 120-page script", () => {
  bench("cue options for \"MA\"", () => void cueOptions(names, "MA", "MA"), options);
  bench("heading locations for \"INT. P\", the location list derived afresh", () => {
    const fresh = sceneLocations(editor.getEditorState().read($documentLists).sceneList);
    headingOptions("INT. P", fresh);
  }, options);
});
