// The "Find & Replace" row: finds a text in the script, marks the current hit
// and replaces one hit or all of them.
import IconArrowUp from "@tabler/icons-react/icons/IconArrowUp";
import IconReplace from "@tabler/icons-react/icons/IconReplace";
import IconSearch from "@tabler/icons-react/icons/IconSearch";
import IconZoomReplace from "@tabler/icons-react/icons/IconZoomReplace";
import { $setSelection, type RangeSelection } from "lexical";
import { useEffect, useRef, useState, type JSX, type KeyboardEvent } from "react";
import { clearSearchHighlights } from "../workspace/selection";
import type { FindReplaceWidgetProps } from "../workspace/widget-props";
import { $findHits, $markHit, $replaceAll, $replaceMarked, EMPTY_SEARCH, hitToMark, upperInPlace, type Direction, type Hit, type SearchState } from "./find-replace";
import "./find-replace.css";

/** How long a replace message stays before it fades. */
export const MESSAGE_MS = 2000;
/** The view scrolls to a marked hit this long after marking it. */
const SCROLL_DELAY_MS = 100;

export function FindReplaceWidget({ editor, locked }: FindReplaceWidgetProps): JSX.Element {
  const [shown, setShown] = useState<SearchState>(EMPTY_SEARCH);
  const [message, setMessage] = useState({ text: "", visible: false });
  const state = useRef<SearchState>(EMPTY_SEARCH);
  const lastHit = useRef<RangeSelection | null>(null);
  const searchTerm = useRef<HTMLInputElement>(null);
  const replaceTerm = useRef<HTMLInputElement>(null);
  const timers = useRef<number[]>([]);

  useEffect(() => () => timers.current.forEach((timer) => window.clearTimeout(timer)), []);

  const later = (ms: number, fn: () => void) => {
    timers.current.push(window.setTimeout(fn, ms));
  };

  const setState = (next: SearchState) => {
    state.current = next;
    setShown(next);
  };

  const showMessage = (text: string) => {
    setMessage({ text, visible: true });
    later(MESSAGE_MS, () => setMessage((current) => ({ ...current, visible: false })));
  };

  const search = (direction: Direction, select = true, stay = false): Hit[] => {
    const term = upperInPlace(searchTerm.current?.value ?? "");
    if (term === "") {
      setState(EMPTY_SEARCH);
      return [];
    }
    let hits: Hit[] = [];
    let next: SearchState = EMPTY_SEARCH;
    let scrollTo: string | null = null;
    editor.update(
      () => {
        hits = $findHits(term);
        if (hits.length === 0) return;
        const position = hitToMark(state.current, term, hits.length, direction, stay);
        next = { term, current: position, total: hits.length };
        if (!select) return;
        const marked = $markHit(hits[position - 1], term.length);
        if (marked === null) return;
        lastHit.current = marked;
        scrollTo = hits[position - 1].key;
        // The caret leaves the text, so the hit shows by its mark.
        $setSelection(null);
      },
      { discrete: true },
    );
    setState(next);
    const key = scrollTo;
    if (key !== null) later(SCROLL_DELAY_MS, () => editor.getElementByKey(key)?.scrollIntoView({ behavior: "smooth", block: "center" }));
    return hits;
  };

  const replaceOne = () => {
    const replacement = replaceTerm.current?.value ?? "";
    const { term, total } = state.current;
    let replaced = false;
    editor.update(
      () => {
        if (total === 0) return;
        replaced = $replaceMarked(lastHit.current, term, replacement);
        // Off the text, so the workspace does not take the change for typing into the mark.
        if (replaced) $setSelection(null);
      },
      { discrete: true },
    );
    if (!replaced) return;
    showMessage(`Replaced 1/${total}`);
    search("next", true, true);
  };

  const replaceAll = () => {
    const replacement = replaceTerm.current?.value ?? "";
    const term = upperInPlace(searchTerm.current?.value ?? "");
    const hits = search("next", false);
    let count = 0;
    if (hits.length > 0) {
      editor.update(
        () => {
          count = $replaceAll(hits, term.length, replacement);
          $setSelection(null);
        },
        { discrete: true },
      );
    }
    showMessage(`Replaced ${count}/${count}`);
    setState({ term, current: 0, total: 0 });
  };

  const onEnter = (action: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    action();
  };

  return (
    <div id="words">
      <label>
        Find
        <span>{shown.total > 0 ? `${shown.current} of ${shown.total}` : ""}</span>
      </label>
      <input
        id="searchTerm"
        type="text"
        autoComplete="off"
        ref={searchTerm}
        onChange={() => clearSearchHighlights(editor)}
        onKeyUp={onEnter(() => search("next"))}
      />
      <button type="button" className="search-next" onClick={() => search("next")}>
        <IconSearch size={16} />
      </button>
      <button type="button" className="search-prev" onClick={() => search("prev")}>
        <IconArrowUp size={16} />
      </button>
      {!locked && (
        <>
          <label>
            Replace
            <span id="replaceMessage" style={{ opacity: message.visible ? 1 : 0 }}>
              {message.text}
            </span>
          </label>
          <input id="replaceTerm" type="text" autoComplete="off" ref={replaceTerm} onKeyUp={onEnter(replaceOne)} />
          <button type="button" className="replace-one" onClick={replaceOne}>
            <IconReplace size={16} />
          </button>
          <button type="button" className="replace-all" onClick={replaceAll}>
            <IconZoomReplace size={16} />
          </button>
        </>
      )}
    </div>
  );
}
