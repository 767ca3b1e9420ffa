// The "Find & Replace" row: finds a text in the script, marks the current hit
// and replaces one hit or all of them.
import IconArrowUp from "@tabler/icons-react/icons/IconArrowUp";
import IconReplace from "@tabler/icons-react/icons/IconReplace";
import IconSearch from "@tabler/icons-react/icons/IconSearch";
import IconZoomReplace from "@tabler/icons-react/icons/IconZoomReplace";
import { useEffect, useRef, useState, type JSX, type KeyboardEvent } from "react";
import { clearSearchHighlights, showHit } from "../workspace/search-mark";
import type { FindReplaceWidgetProps } from "../workspace/widget-props";
import { $findHits, $replaceAll, $replaceHit, EMPTY_SEARCH, hitToMark, upperInPlace, type Direction, type Hit, type SearchState } from "./find-replace";
import "./find-replace.css";

/** How long a replace message stays before it fades. */
export const MESSAGE_MS = 2000;
/** The view scrolls to a marked hit this long after marking it. */
const SCROLL_DELAY_MS = 100;

export function FindReplaceWidget({ editor, locked }: FindReplaceWidgetProps): JSX.Element {
  const [shown, setShown] = useState<SearchState>(EMPTY_SEARCH);
  const [message, setMessage] = useState({ text: "", visible: false });
  const state = useRef<SearchState>(EMPTY_SEARCH);
  const lastHit = useRef<Hit | null>(null);
  const searchTerm = useRef<HTMLInputElement>(null);
  const replaceTerm = useRef<HTMLInputElement>(null);
  const timers = useRef<number[]>([]);

  useEffect(
    () => () => {
      timers.current.forEach((timer) => window.clearTimeout(timer));
      clearSearchHighlights();
    },
    [],
  );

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
    // Finding only reads the document; the hit is drawn over the page.
    const hits = editor.getEditorState().read(() => $findHits(term));
    if (hits.length === 0) {
      clearSearchHighlights();
      setState(EMPTY_SEARCH);
      return hits;
    }
    const position = hitToMark(state.current, term, hits.length, direction, stay);
    setState({ term, current: position, total: hits.length });
    if (!select) return hits;
    const hit = hits[position - 1];
    if (showHit(editor, hit.key, hit.index, term.length)) {
      lastHit.current = hit;
      later(SCROLL_DELAY_MS, () => editor.getElementByKey(hit.key)?.scrollIntoView({ behavior: "smooth", block: "center" }));
    }
    return hits;
  };

  const replaceOne = () => {
    const replacement = replaceTerm.current?.value ?? "";
    const { term, total } = state.current;
    if (total === 0) return;
    let replaced = false;
    clearSearchHighlights();
    editor.update(
      () => {
        replaced = $replaceHit(lastHit.current, term, replacement);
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
    clearSearchHighlights();
    if (hits.length > 0) {
      editor.update(
        () => {
          count = $replaceAll(hits, term.length, replacement);
        },
        { discrete: true },
      );
    }
    showMessage(`Replaced ${count}/${count}`);
    setState({ term, current: 0, total: 0 });
  };

  // The count follows the term as it is typed: how many there are, none marked yet.
  const termChanged = () => {
    clearSearchHighlights();
    lastHit.current = null;
    const term = upperInPlace(searchTerm.current?.value ?? "");
    const total = term === "" ? 0 : editor.getEditorState().read(() => $findHits(term).length);
    setState({ ...EMPTY_SEARCH, total });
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
        onChange={termChanged}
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
