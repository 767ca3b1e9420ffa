// The small menu of a right press on a marked word.
import { useEffect, useRef, type JSX } from "react";

export const ADD_TO_DICTIONARY_TEXT = "Add to Dictionary";
export const IGNORE_TEXT = "Ignore";

export interface SpellingMenuProps {
  x: number;
  y: number;
  suggestions: readonly string[];
  onReplace: (suggestion: string) => void;
  onLearn: () => void;
  onIgnore: () => void;
  onClose: () => void;
}

export function SpellingMenu({ x, y, suggestions, onReplace, onLearn, onIgnore, onClose }: SpellingMenuProps): JSX.Element {
  const menu = useRef<HTMLUListElement>(null);

  useEffect(() => {
    const outside = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") event.preventDefault();
      onClose();
    };
    const close = () => onClose();
    window.addEventListener("mousedown", outside, true);
    window.addEventListener("keydown", key, true);
    window.addEventListener("scroll", close, true);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("blur", close);
    };
  }, [onClose]);

  // Kept inside the window near its edges.
  useEffect(() => {
    const box = menu.current;
    if (!box) return;
    const { width, height } = box.getBoundingClientRect();
    box.style.left = `${Math.max(0, Math.min(x, window.innerWidth - width))}px`;
    box.style.top = `${Math.max(0, Math.min(y, window.innerHeight - height))}px`;
  }, [x, y, suggestions]);

  // A press on an item keeps the caret in the editor.
  const item = (text: string, className: string, act: () => void) => (
    <li key={`${className}:${text}`} className={className} onMouseDown={(event) => event.preventDefault()} onClick={act}>
      {text}
    </li>
  );
  return (
    <ul id="spellingMenu" ref={menu} role="menu" style={{ left: x, top: y }} onContextMenu={(event) => event.preventDefault()}>
      {suggestions.map((suggestion) => item(suggestion, "spelling-suggestion", () => onReplace(suggestion)))}
      {item(ADD_TO_DICTIONARY_TEXT, "spelling-learn", onLearn)}
      {item(IGNORE_TEXT, "spelling-ignore", onIgnore)}
    </ul>
  );
}
