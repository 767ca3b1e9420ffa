// Messages shown one at a time, each for 2000 ms, in the order they came.
import { useCallback, useEffect, useReducer } from "react";

export const MESSAGE_SHOWN_MS = 2000;

interface QueueState {
  waiting: string[];
  current: string;
  /** Counts the timer's firings, so that each firing starts the next timer. */
  ticks: number;
}

type QueueAction = { type: "enqueue"; message: string } | { type: "tick" };

// Nothing waits while the line is empty: the first waiting message is shown at once.
function promote(state: QueueState): QueueState {
  if (state.current !== "" || state.waiting.length === 0) return state;
  const [first, ...rest] = state.waiting;
  return { ...state, current: first, waiting: rest };
}

function reduce(state: QueueState, action: QueueAction): QueueState {
  if (action.type === "enqueue") {
    if (action.message === "" || state.waiting.includes(action.message)) return state;
    return promote({ ...state, waiting: [...state.waiting, action.message] });
  }
  const [first = "", ...rest] = state.waiting;
  return promote({ waiting: rest, current: first, ticks: state.ticks + 1 });
}

/** [the message shown now ("" for none), enqueue]. */
export function useMessageQueue(): [string, (message: string) => void] {
  const [state, dispatch] = useReducer(reduce, { waiting: [], current: "", ticks: 0 });
  const showing = state.current !== "";

  // One timer at a time: it runs while a message is shown and is started
  // again after each firing that leaves a message on the line.
  useEffect(() => {
    if (!showing) return;
    const timer = setTimeout(() => dispatch({ type: "tick" }), MESSAGE_SHOWN_MS);
    return () => clearTimeout(timer);
  }, [showing, state.ticks]);

  const enqueue = useCallback((message: string) => dispatch({ type: "enqueue", message }), []);
  return [state.current, enqueue];
}
