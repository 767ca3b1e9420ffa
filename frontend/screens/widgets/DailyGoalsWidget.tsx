// The "Daily Goals" row: the three goals with their inputs, show switches and
// streaks, and the confirmation every change of a goal asks for.
import IconCircleCheck from "@tabler/icons-react/icons/IconCircleCheck";
import IconCircleCheckFilled from "@tabler/icons-react/icons/IconCircleCheckFilled";
import IconCircleX from "@tabler/icons-react/icons/IconCircleX";
import IconEye from "@tabler/icons-react/icons/IconEye";
import IconEyeOff from "@tabler/icons-react/icons/IconEyeOff";
import IconFlame from "@tabler/icons-react/icons/IconFlame";
import { useState, type JSX, type KeyboardEvent } from "react";
import type { Goals, ScriptSettings } from "../../records/script-settings";
import { isScriptSettings, saveScriptSettings } from "../../storage/session";
import { useSettings } from "../settings-context";
import type { DailyGoalsWidgetProps } from "../workspace/widget-props";
import { confirmationText, confirmGoal, submitGoal, type GoalName, type PendingGoal } from "./goals";
import "./goals.css";

interface GoalRow {
  name: GoalName;
  label: string;
  id: string;
  placeholder: string;
  unit: string;
  show: "showWords" | "showPages" | "showMinutes";
  streak: "wordStreak" | "pageStreak" | "minuteStreak";
  streakToday: "wordStreakToday" | "pageStreakToday" | "minuteStreakToday";
}

const ROWS: readonly GoalRow[] = [
  { name: "words", label: "Word Goal", id: "wordGoal", placeholder: "1000", unit: "words", show: "showWords", streak: "wordStreak", streakToday: "wordStreakToday" },
  { name: "pages", label: "Page Goal", id: "pageGoal", placeholder: "1", unit: "pages", show: "showPages", streak: "pageStreak", streakToday: "pageStreakToday" },
  { name: "minutes", label: "Time Goal", id: "minuteGoal", placeholder: "60", unit: "min.", show: "showMinutes", streak: "minuteStreak", streakToday: "minuteStreakToday" },
];

/** What an input shows for a goal: nothing for none and 0. */
const inputOf = (goal: number | null) => (goal ? String(goal) : "");

type Inputs = Record<GoalName, string>;

export function DailyGoalsWidget(_props: DailyGoalsWidgetProps): JSX.Element | null {
  const { s, updateS } = useSettings();
  const goals = isScriptSettings(s) ? s.goals : null;
  const [inputs, setInputs] = useState<Inputs>(() => ({
    words: inputOf(goals?.words ?? null),
    pages: inputOf(goals?.pages ?? null),
    minutes: inputOf(goals?.minutes ?? null),
  }));
  const [pending, setPending] = useState<PendingGoal | null>(null);
  if (!isScriptSettings(s) || !goals) return null;
  // A locked draft keeps the goals it has: nothing of it is stored any more.
  const locked = s.locked === true;

  const setInput = (name: GoalName, text: string) => setInputs((now) => ({ ...now, [name]: text }));

  const submit = (name: GoalName) => {
    const change = locked ? null : submitGoal(name, inputs[name], goals);
    setPending(change);
    setInput(name, change ? inputOf(change.value) : inputOf(goals[name]));
  };

  const cancel = () => {
    if (pending) setInput(pending.goal, inputOf(goals[pending.goal]));
    setPending(null);
  };

  const confirm = () => {
    if (!pending || locked) return;
    const next: ScriptSettings = { ...s, goals: confirmGoal(goals, pending) };
    updateS(next);
    void saveScriptSettings(next).catch((error) => console.error("Error storing a daily goal:", error));
    setPending(null);
  };

  const toggleShown = (row: GoalRow) =>
    updateS((current) => (isScriptSettings(current) ? { ...current, goals: { ...current.goals, [row.show]: !current.goals[row.show] } as Goals } : current));

  if (pending) {
    return (
      <div id="goals">
        <p className="confirm">
          <strong>{confirmationText(pending)}</strong>
        </p>
        <p className="warning">This will reset your daily streak to 0.</p>
        <div className="buttonBox">
          <button type="button" className="confirm-goal" aria-label="Confirm" onClick={confirm}>
            <IconCircleCheck size={18} />
          </button>
          <button type="button" className="cancel-goal" aria-label="Cancel" onClick={cancel}>
            <IconCircleX size={18} />
          </button>
        </div>
      </div>
    );
  }

  return (
    <div id="goals">
      {locked && <p className="locked-note">This draft is locked: its goals cannot be changed.</p>}
      {ROWS.map((row) => {
        const shown = goals[row.show];
        return (
          <div key={row.name} className={shown ? "goal" : "goal hidden"}>
            <label htmlFor={row.id}>{row.label}</label>
            <div className="goal-line">
              <input
                id={row.id}
                type="number"
                value={inputs[row.name]}
                placeholder={row.placeholder}
                disabled={!shown || locked}
                onChange={(event) => setInput(row.name, event.target.value)}
                onBlur={() => submit(row.name)}
                onKeyUp={(event: KeyboardEvent<HTMLInputElement>) => {
                  if (event.key !== "Enter") return;
                  event.preventDefault();
                  submit(row.name);
                }}
              />
              <p>{row.unit}</p>
              <button type="button" className="eye" aria-label={shown ? "Hide goal" : "Show goal"} onClick={() => toggleShown(row)}>
                {shown ? <IconEye size={18} /> : <IconEyeOff size={18} />}
              </button>
              <div className="icons">
                {goals[row.streakToday] ? <IconCircleCheckFilled size={30} /> : <IconCircleCheck size={30} className="not-today" />}
                <IconFlame size={30} />
                <span>{goals[row.streak]}</span>
              </div>
            </div>
          </div>
        );
      })}
    </div>
  );
}
