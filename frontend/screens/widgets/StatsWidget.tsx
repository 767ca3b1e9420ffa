// The three progress rings under the element bar, and the writing clock
// behind them.
import { useEffect, useRef, useState, type JSX } from "react";
import type { Goals } from "../../records/script-settings";
import { isNeverSavedScreenplay, isScriptSettings } from "../../storage/session";
import { isDocumentComplete, whenDocumentComplete } from "../../editor/open-in-parts";
import { useSettings } from "../settings-context";
import type { StatsWidgetProps } from "../workspace/widget-props";
import { unitFor } from "../ui/counts";
import { ringOffset, writingTick } from "./goals";
import { autosaver, countsOf, countsReader, startWritingClock, watchArrivals, type ScriptCounts } from "./writing-clock";
import "./goals.css";

const oneDecimal = (value: number) => Math.round(value * 10) / 10;

interface RingProps {
  value: number;
  goal: number | null;
  shown: number;
  unit: string;
  note: string;
  onToggle: () => void;
}

function Ring({ value, goal, shown, unit, note, onToggle }: RingProps): JSX.Element {
  return (
    <div className="stat">
      <svg className="stat-circle" width="82" height="82" viewBox="0 0 82 82">
        <circle className="track" cx="41" cy="41" r="35" />
        <circle className="progress" cx="41" cy="41" r="35" style={{ strokeDashoffset: ringOffset(value, goal) }} />
      </svg>
      <h6 onClick={onToggle}>
        {shown}
        <span>{unit}</span>
        <sub>{note}</sub>
      </h6>
    </div>
  );
}

export function StatsWidget({ editor }: StatsWidgetProps): JSX.Element | null {
  const { s, updateS } = useSettings();
  const [showTotal, setShowTotal] = useState(false);
  const [totals, setTotals] = useState<ScriptCounts>({ words: 0, pages: 0 });
  // The clock acts on the settings of the moment it runs.
  const current = useRef(s);
  current.current = s;

  useEffect(() => {
    const counts = countsReader(editor);
    // A new script's template is not the writer's: its counts join the day's start at the first tick.
    let templateCounts: ScriptCounts | null = null;
    const tick = () => {
      const settings = current.current;
      if (!isScriptSettings(settings)) return;
      const now = counts(settings.pages.linesPerPage);
      setTotals(now);
      const start = templateCounts;
      templateCounts = null;
      updateS((latest) => {
        if (!isScriptSettings(latest)) return latest;
        const before = start ? { ...latest.goals, initWords: latest.goals.initWords + start.words, initPages: latest.goals.initPages + start.pages } : latest.goals;
        const goals = writingTick(before, latest.locked === true, now.words, now.pages, new Date());
        return { ...latest, pageCount: now.pages, goals };
      });
    };
    // Text the writer did not write today moves the day's starting counts
    // instead: an import and a whole file pasted.
    const moveDayStart = (by: ScriptCounts) =>
      updateS((latest) => {
        if (!isScriptSettings(latest)) return latest;
        const goals = { ...latest.goals, initWords: latest.goals.initWords + by.words, initPages: latest.goals.initPages + by.pages };
        return { ...latest, goals };
      });
    const linesPerPage = () => {
      const settings = current.current;
      return isScriptSettings(settings) ? settings.pages.linesPerPage : 54;
    };
    const opened = current.current;
    if (isNeverSavedScreenplay(opened) && isScriptSettings(opened) && opened.goals.initWords === 0 && opened.goals.initPages === 0) {
      templateCounts = countsOf(editor.getEditorState(), linesPerPage());
    }
    const unwatchArrivals = watchArrivals(editor, linesPerPage, moveDayStart);
    const [save, unwatchSaves] = autosaver(editor, () => current.current);
    // A long script still opening would count its arriving pages as written
    // today: the clock, its first tick included, starts once it is whole.
    let stop: (() => void) | null = null;
    let mounted = true;
    const start = () => {
      if (mounted) stop = startWritingClock(document.getElementById("editor"), { tick, save });
    };
    if (isDocumentComplete(editor)) start();
    else void whenDocumentComplete(editor).then(start);
    return () => {
      mounted = false;
      stop?.();
      unwatchSaves();
      unwatchArrivals();
    };
    // One clock per editor; the updater is read when the clock runs.
  }, [editor]);

  if (!isScriptSettings(s)) return null;
  const goals: Goals = s.goals;
  const note = showTotal ? "total" : "today";
  const toggle = () => setShowTotal((total) => !total);
  const rings = [
    { unit: "words", shown: goals.showWords, value: goals.wordsToday, goal: goals.words, total: totals.words },
    { unit: "pages", shown: goals.showPages, value: goals.pagesToday, goal: goals.pages, total: oneDecimal(totals.pages) },
    { unit: "min.", shown: goals.showMinutes, value: goals.minutesToday, goal: goals.minutes, total: oneDecimal(goals.totalMinutes) },
  ];
  return (
    <div className="stats">
      {rings
        .filter((ring) => ring.shown)
        .map(({ unit, value, goal, total }) => {
          const shown = showTotal ? total : unit === "words" ? value : oneDecimal(value);
          return (
            <Ring
              key={unit}
              value={value}
              goal={goal}
              shown={shown}
              // "1 page today", never "1 pages".
              unit={unit === "min." ? unit : unitFor(shown, unit.slice(0, -1))}
              note={note}
              onToggle={toggle}
            />
          );
        })}
    </div>
  );
}
