// A length in inches as the writer types it. On the way to a number the
// field holds what was typed ("", "-", ".", "1.", "-0."): its owner's limits
// apply once the value is complete, when the field is left or Enter is
// pressed. Rewriting a half-typed value at once would put the next key after
// a "0" ("-1" became "01").
import { useState, type JSX, type KeyboardEvent } from "react";

export interface InchInputProps {
  id: string;
  name: string;
  /** The value in force, shown while nothing is being typed. */
  value: number;
  /** Takes the typed text when it is complete; the owner reads and limits it. */
  onCommit: (typed: string) => void;
  /** What the arrow keys add or take away. */
  step?: number;
}

const shown = (value: number) => String(value);

/**
 * The number a completed field holds; an empty or unreadable field counts as
 * 0, and so does "-0".
 */
export function typedNumber(text: string): number {
  const v = Number(text);
  return text.trim() === "" || Number.isNaN(v) || v === 0 ? 0 : v;
}

export function InchInput({ id, name, value, onCommit, step = 0.1 }: InchInputProps): JSX.Element {
  // Null while the field shows the value in force.
  const [typed, setTyped] = useState<string | null>(null);

  const commit = (text: string) => {
    setTyped(null);
    onCommit(text);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      if (typed !== null) commit(typed);
    } else if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      // The steps of a number field, on the value as it stands.
      event.preventDefault();
      const from = Number(typed ?? shown(value));
      const base = Number.isFinite(from) ? from : 0;
      const next = Math.round((base + (event.key === "ArrowUp" ? step : -step)) * 100) / 100;
      commit(String(next));
    }
  };

  return (
    <input
      type="text"
      inputMode="decimal"
      autoComplete="off"
      id={id}
      name={name}
      className="inch"
      value={typed ?? shown(value)}
      onChange={(event) => setTyped(event.target.value)}
      onBlur={() => {
        if (typed !== null) commit(typed);
      }}
      onKeyDown={onKeyDown}
    />
  );
}
