// Which words of an element are marked: a pure decision over what the
// element says, what the dictionary answered and what the script and the
// writer know.
import type { ScreenplayElementName } from "../records/element-name";
import { isCheckedElement, isScriptName, locationKeys, type ScriptNames } from "./script-names";
import { wordKey, wordsOf, type WordSpan } from "./words";

export interface ElementWords {
  element: ScreenplayElementName;
  /** The words to check: none for elements that are not checked. */
  words: WordSpan[];
  /** A heading's location words; empty for other elements. */
  location: string[];
}

/** What an element of this type and text gives to check. */
export function elementWordsOf(element: ScreenplayElementName, text: string): ElementWords {
  return {
    element,
    words: isCheckedElement(element) ? wordsOf(text) : [],
    location: element === "scene" ? locationKeys(text) : [],
  };
}

export interface Knowledge {
  names: ScriptNames;
  /** Keys of the writer's own words. */
  learned: ReadonlySet<string>;
  /** Keys of the words ignored in this script. */
  ignored: ReadonlySet<string>;
  /** The dictionary's answer for a word: known, unknown, or not asked yet. */
  dictionary: (word: string) => boolean | undefined;
}

/** The span of the word being typed, which waits until the caret leaves it. */
export type TypingRun = readonly [number, number] | null;

function isTyped(span: WordSpan, typing: TypingRun): boolean {
  return typing !== null && span.start <= typing[1] && typing[0] <= span.end;
}

/** The words that the dictionary still has to be asked about. */
export function wordsToAsk(element: ElementWords, knowledge: Knowledge, typing: TypingRun = null): string[] {
  if (!isCheckedElement(element.element)) return [];
  return element.words.filter((span) => !isTyped(span, typing) && knowledge.dictionary(span.word) === undefined).map((span) => span.word);
}

/** Whether any word of the element is unknown to the dictionary (so names and lists matter to it). */
export function hasUnknownWords(element: ElementWords, knowledge: Knowledge): boolean {
  return element.words.some((span) => knowledge.dictionary(span.word) === false);
}

export function wordsToMark(element: ElementWords, knowledge: Knowledge, typing: TypingRun = null): WordSpan[] {
  if (!isCheckedElement(element.element)) return [];
  return element.words.filter((span) => {
    if (knowledge.dictionary(span.word) !== false || isTyped(span, typing)) return false;
    const key = wordKey(span.word);
    return !knowledge.learned.has(key) && !knowledge.ignored.has(key) && !isScriptName(knowledge.names, key, element.location);
  });
}
