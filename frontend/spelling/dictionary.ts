// The platform dictionary, asked through the host. Answers are kept for the
// life of the page: a word's spelling does not change while the program runs.
import { invoke } from "../host/invoke";
import { logFailure } from "../storage/log";

const CHECK_COMMAND = "plugin:spell|check";
const SUGGEST_COMMAND = "plugin:spell|suggest";
/** The host answers at most this many words a call. */
const WORDS_PER_CALL = 2000;

/** Word → whether the dictionary knows it. */
const known = new Map<string, boolean>();
let failed = false;

export function dictionaryKnows(word: string): boolean | undefined {
  return known.get(word);
}

/** Asks the host about the words not asked before; resolves once all are known. */
export async function lookUp(words: Iterable<string>): Promise<void> {
  const ask = [...new Set(words)].filter((word) => !known.has(word));
  for (let at = 0; at < ask.length; at += WORDS_PER_CALL) {
    const part = ask.slice(at, at + WORDS_PER_CALL);
    let unknown: string[];
    try {
      unknown = await invoke<string[]>(CHECK_COMMAND, { words: part });
    } catch (error) {
      // A host without a dictionary marks nothing; say so once.
      if (!failed) logFailure("Spell check failed:", error);
      failed = true;
      unknown = [];
    }
    const misspelled = new Set(unknown);
    for (const word of part) known.set(word, !misspelled.has(word));
  }
}

/** Up to five replacements, best first; none when the host cannot say. */
export async function suggestionsFor(word: string): Promise<string[]> {
  try {
    const list = await invoke<string[]>(SUGGEST_COMMAND, { word });
    return Array.isArray(list) ? list.slice(0, 5) : [];
  } catch (error) {
    logFailure("Spelling suggestions failed:", error);
    return [];
  }
}

/** Forgets every answer (tests). */
export function forgetDictionaryAnswers(): void {
  known.clear();
  failed = false;
}
