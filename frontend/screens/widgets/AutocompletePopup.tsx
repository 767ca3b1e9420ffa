// The suggestion list under a cue or scene heading being typed. One timer
// slot serves every trigger: the list is computed 300 ms after the last change.
import { mergeRegister } from "@lexical/utils";
import { $createRangeSelection, $createTextNode, $getNodeByKey, $getSelection, $isRangeSelection, $isTextNode, $setSelection, TextNode, type NodeKey, type RangeSelection } from "lexical";
import { useCallback, useEffect, useRef, useState, type JSX } from "react";
import { $isScreenplayElementNode, ScreenplayElementNode } from "../../document";
import { registerEditTransform } from "../../editor/edit-transforms";
import { updateCharactersFromCues, type CueReport } from "../../library/characters";
import type { AutocompletePopupProps } from "../workspace/widget-props";
import {
  $focusIn,
  $refreshContinuedSpeaker,
  $textBeforeCaret,
  cueOptions,
  extensionStart,
  headingInsertion,
  headingOptions,
  SCENE_PREFIX_OPTIONS,
} from "./autocomplete";
import { $runAt } from "./element-offsets";
import "./autocomplete.css";

export const AUTOCOMPLETE_DELAY_MS = 300;

/** The page column stands this far down in the scrolling container. */
const COLUMN_TOP = 120;

interface Popup {
  top: number;
  left: number;
  options: string[];
}

/** Where the list goes under the element: its top edge on the element's bottom edge, 12px to the left. */
function placeUnder(element: HTMLElement | null): Pick<Popup, "top" | "left"> | null {
  const column = document.getElementById("editor");
  if (element === null || column === null) return null;
  const box = element.getBoundingClientRect();
  // The list is placed in the scroller's content, which a page too wide for
  // the window moves sideways.
  const scroller = column.offsetParent;
  const origin = scroller instanceof HTMLElement ? scroller.getBoundingClientRect().left - scroller.scrollLeft : 0;
  return { top: box.bottom - column.getBoundingClientRect().top + COLUMN_TOP, left: box.left - origin - 12 };
}

/** Replaces the text from the start point to the selection's focus by the text. */
function $replaceToFocus(start: [TextNode, number], selection: RangeSelection, text: string): void {
  const range = $createRangeSelection();
  range.anchor.set(start[0].getKey(), start[1], "text");
  range.focus.set(selection.focus.key, selection.focus.offset, selection.focus.type);
  $setSelection(range);
  range.insertText(text);
}

/** The start of the part a cue option replaces, or null when an extension has no place. */
function $cueStart(cue: ScreenplayElementNode, option: string): [TextNode, number] | null {
  if (!option.startsWith("(")) return $runAt(cue, 0);
  const lastRun = cue.getChildren().filter($isTextNode).pop();
  if (lastRun === undefined) return null;
  const at = extensionStart(lastRun.getTextContent());
  return at === null ? null : [lastRun, at];
}

export function AutocompletePopup({ editor, activeNode, nodeKey, nodeElement, updateCharacterList, sceneListRef }: AutocompletePopupProps): JSX.Element | null {
  const [popup, setPopup] = useState<Popup | null>(null);
  const focused = useRef<number | null>(null);
  const list = useRef<HTMLUListElement>(null);
  const timer = useRef<number | null>(null);
  const latest = useRef({ activeNode, updateCharacterList, sceneListRef });
  latest.current = { activeNode, updateCharacterList, sceneListRef };

  const hide = useCallback(() => {
    focused.current = null;
    setPopup(null);
  }, []);

  const cancel = useCallback(() => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  }, []);

  const show = useCallback(
    (key: NodeKey, options: string[]) => {
      const place = options.length > 0 ? placeUnder(editor.getElementByKey(key)) : null;
      if (place === null) return hide();
      focused.current = null;
      setPopup({ ...place, options });
    },
    [editor, hide],
  );

  useEffect(() => {
    const start = (run: () => void) => {
      timer.current = window.setTimeout(run, AUTOCOMPLETE_DELAY_MS);
    };

    const reportCue = async (cue: CueReport): Promise<string[]> => {
      const [characters, changed] = await updateCharactersFromCues([cue]);
      if (changed) latest.current.updateCharacterList(characters);
      return characters.map((entry) => entry.name);
    };

    const cueTimer = async (key: NodeKey, text: string) => {
      try {
        const names = await reportCue({ content: text, key });
        let options: string[] = [];
        editor.update(
          () => {
            const cue = $getNodeByKey(key);
            if (!$isScreenplayElementNode(cue)) return;
            $refreshContinuedSpeaker(cue, text);
            const typed = $textBeforeCaret(cue);
            if (typed) options = cueOptions(names, typed, text);
          },
          { discrete: true },
        );
        show(key, options);
      } catch (error) {
        console.error("AUTOCOMPLETE ERROR: ", error);
        hide();
      }
    };

    const headingTimer = (key: NodeKey) => {
      let options: string[] = [];
      try {
        editor.getEditorState().read(() => {
          const heading = $getNodeByKey(key);
          const typed = $isScreenplayElementNode(heading) ? $textBeforeCaret(heading) : null;
          if (typed !== null) options = headingOptions(typed.toUpperCase(), latest.current.sceneListRef.current);
        });
      } catch {
        return;
      }
      show(key, options);
      // Its element transforms run again, an empty heading's included.
      editor.update(() => $getNodeByKey(key)?.markDirty());
    };

    const emptyHeadingTimer = (key: NodeKey) => {
      try {
        const inHeading = editor.getEditorState().read(() => {
          const heading = $getNodeByKey(key);
          return $isScreenplayElementNode(heading) && $focusIn(heading) !== null;
        });
        if (inHeading) show(key, [...SCENE_PREFIX_OPTIONS]);
      } catch {
        // The heading has gone: nothing to suggest.
      }
    };

    return mergeRegister(
      registerEditTransform(editor, TextNode, (run) => {
        cancel();
        const element = run.getParent();
        if (!$isScreenplayElementNode(element)) return;
        const key = element.getKey();
        if (element.getElement() === "character") {
          const text = element.getTextContent();
          start(() => void cueTimer(key, text));
        } else if (element.getElement() === "scene") {
          start(() => headingTimer(key));
        }
      }),
      registerEditTransform(editor, ScreenplayElementNode, (element) => {
        // Kept beside a pending timer: the slot takes the new one without cancelling.
        if (element.getElement() === "scene" && element.getTextContentSize() === 0) {
          const key = element.getKey();
          start(() => emptyHeadingTimer(key));
        }
      }),
      cancel,
    );
  }, [editor, cancel, hide, show]);

  useEffect(() => {
    hide();
    if (nodeElement !== "scene") cancel();
  }, [nodeKey, nodeElement, hide, cancel]);

  const insert = (option: string) => {
    hide();
    const active = latest.current.activeNode;
    if (active === null) return;
    let report: CueReport | null = null;
    editor.update(
      () => {
        const element = $getNodeByKey(active.getKey());
        if (!$isScreenplayElementNode(element)) return;
        if (element.getChildrenSize() === 0) element.append($createTextNode(""));
        const selection = $getSelection();
        if (!$isRangeSelection(selection)) return;
        if (element.getElement() === "character") {
          const start = $cueStart(element, option);
          if (start === null) return;
          $replaceToFocus(start, selection, option);
          report = { content: element.getTextContent(), key: element.getKey() };
        } else if (element.getElement() === "scene") {
          const before = $textBeforeCaret(element) ?? "";
          const { start, text } = headingInsertion(before, element.getTextContent(), option);
          const point = $runAt(element, start);
          if (point !== null) $replaceToFocus(point, selection, text);
        }
      },
      { discrete: true },
    );
    if (report === null) return;
    updateCharactersFromCues([report]).then(
      ([characters, changed]) => changed && latest.current.updateCharacterList(characters),
      (error) => console.error("AUTOCOMPLETE ERROR: ", error),
    );
  };

  useEffect(() => {
    if (popup === null) return;
    const count = popup.options.length;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        const down = event.key === "ArrowDown";
        const current = focused.current;
        const next = current === null ? (down ? 0 : count - 1) : (current + (down ? 1 : count - 1)) % count;
        focused.current = next;
        (list.current?.children[next] as HTMLElement | undefined)?.focus();
      } else if (event.key === "Escape") {
        event.preventDefault();
        hide();
        editor.update(() => {
          const selection = $getSelection();
          if (selection !== null) $setSelection(selection.clone());
        });
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [popup, editor, hide]);

  if (popup === null || popup.options.length === 0) return null;
  return (
    <ul id="optionSelect" tabIndex={0} ref={list} style={{ top: popup.top, left: popup.left }}>
      {popup.options.map((option, index) => (
        <li
          key={`${index}:${option}`}
          tabIndex={-1}
          onClick={() => insert(option)}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            insert(option);
          }}
        >
          {option}
        </li>
      ))}
    </ul>
  );
}
