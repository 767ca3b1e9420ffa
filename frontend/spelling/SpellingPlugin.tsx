// Spelling in the open script: marks while the writer types, and the menu of
// a right press on a marked word. Off while the writer has turned it off and
// in a locked draft, which cannot be changed anyway.
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { useCallback, useEffect, useRef, useState, type JSX } from "react";
import { listCharacters } from "../library/characters";
import { useSettings } from "../screens/settings-context";
import { suggestionsFor } from "./dictionary";
import { learnWord, loadSpellingPreferences, spellingPreferences, useSpellingPreferences } from "./preferences";
import { canMarkSpelling, registerSpelling, type MarkedWord, type SpellingSession } from "./spell-session";
import { SpellingMenu } from "./SpellingMenu";
import { wordKey } from "./words";
import "./spelling.css";

interface OpenMenu {
  x: number;
  y: number;
  mark: MarkedWord;
  suggestions: string[];
}

/** `characters`: the workspace's Characters list; a new list is read again. */
export function SpellingPlugin({ characters }: { characters?: unknown }): JSX.Element | null {
  const [editor] = useLexicalComposerContext();
  const { s } = useSettings();
  const locked = s.locked === true;
  const preferences = useSpellingPreferences();
  const on = preferences.loaded && preferences.checkAsYouType && !locked && canMarkSpelling();
  // Ignored words last as long as the script is open.
  const [ignored] = useState(() => new Set<string>());
  const session = useRef<SpellingSession | null>(null);
  const [menu, setMenu] = useState<OpenMenu | null>(null);

  useEffect(() => void loadSpellingPreferences(), []);

  useEffect(() => {
    if (!on) return;
    const started = registerSpelling(editor, {
      learned: () => spellingPreferences().learned,
      ignored,
      listedNames: async () => (await listCharacters()).map((entry) => entry.name),
    });
    session.current = started;
    let asked = 0;
    const onContextMenu = (event: MouseEvent) => {
      const mark = started.markAt(event.target, event.clientX, event.clientY);
      if (mark === null) return;
      event.preventDefault();
      const ask = ++asked;
      void suggestionsFor(mark.word).then((suggestions) => {
        if (ask === asked && session.current === started) setMenu({ x: event.clientX, y: event.clientY, mark, suggestions });
      });
    };
    const stopRoot = editor.registerRootListener((root, previous) => {
      previous?.removeEventListener("contextmenu", onContextMenu);
      root?.addEventListener("contextmenu", onContextMenu);
    });
    return () => {
      stopRoot();
      editor.getRootElement()?.removeEventListener("contextmenu", onContextMenu);
      started.dispose();
      session.current = null;
      setMenu(null);
    };
  }, [editor, on, ignored]);

  useEffect(() => session.current?.refresh(), [preferences.learned]);
  useEffect(() => session.current?.refreshListed(), [characters]);

  const close = useCallback(() => setMenu(null), []);
  if (menu === null) return null;
  return (
    <SpellingMenu
      x={menu.x}
      y={menu.y}
      suggestions={menu.suggestions}
      onReplace={(suggestion) => {
        session.current?.replace(menu.mark, suggestion);
        close();
      }}
      onLearn={() => {
        void learnWord(menu.mark.word);
        close();
      }}
      onIgnore={() => {
        ignored.add(wordKey(menu.mark.word));
        session.current?.refresh();
        close();
      }}
      onClose={close}
    />
  );
}
