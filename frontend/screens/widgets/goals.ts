// The writing clock and the daily goals as plain functions over the `goals`
// record: what a tick, a goal entry and a confirmation make of it.
import type { Goals } from "../../records/script-settings";

export const STATS_TICK_SECONDS = 3;
export const AUTOSAVE_SECONDS = 60;
export const IDLE_PAUSE_MS = 10_000;
/** The dash length of a ring, about its circumference 2π × 35. */
export const RING_LENGTH = 220;

const TICK_MINUTES = STATS_TICK_SECONDS / 60;

export type GoalName = "words" | "pages" | "minutes";

/** A goal change that waits for the writer's confirmation; `value` null removes the goal. */
export interface PendingGoal {
  goal: GoalName;
  value: number | null;
}

const TODAY_FIELD = { words: "wordsToday", pages: "pagesToday", minutes: "minutesToday" } as const;
const STREAK_FIELD = { words: "wordStreak", pages: "pageStreak", minutes: "minuteStreak" } as const;
const STREAK_TODAY_FIELD = { words: "wordStreakToday", pages: "pageStreakToday", minutes: "minuteStreakToday" } as const;

/** The dash offset of a ring: 220 is empty, 0 full. A cutting goal fills as the cut grows. */
export function ringOffset(value: number, goal: number | null): number {
  if (!goal) return RING_LENGTH;
  const ratio = Math.min(1, Math.max(0, value / goal));
  return Math.floor((1 - ratio) * RING_LENGTH);
}

/** 0 on the same date, 1 on the calendar day after `today`, 2 for any other date. */
export function dayRelation(today: string, now: Date): 0 | 1 | 2 {
  const [month, day, year] = today.split("/").map(Number);
  const same = (date: Date) => date.getFullYear() === year && date.getMonth() + 1 === month && date.getDate() === day;
  if (same(now)) return 0;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  return same(yesterday) ? 1 : 2;
}

/** The local date as the tick writes it: month/day/year without leading zeros. */
export function dayText(now: Date): string {
  return `${now.getMonth() + 1}/${now.getDate()}/${now.getFullYear()}`;
}

/** Words of the document's text: pieces between runs of blanks, line feeds and hyphens. Tabs do not separate. */
export function countWords(text: string): number {
  if (text === "") return 0;
  return text.split(/[ \n-]+/).filter((piece) => piece !== "").length;
}

function goalMet(goal: number | null, today: number): boolean {
  if (!goal) return false;
  return goal > 0 ? today >= goal : today <= goal;
}

/** Sets or takes back today's step of a streak; the minute streak is never taken back. */
function countStreak(goals: Goals, name: GoalName, met: boolean): void {
  const todayField = STREAK_TODAY_FIELD[name];
  const streakField = STREAK_FIELD[name];
  if (met && !goals[todayField]) {
    goals[todayField] = true;
    goals[streakField] += 1;
  } else if (!met && goals[todayField] && name !== "minutes") {
    goals[todayField] = false;
    goals[streakField] -= 1;
  }
}

/**
 * One tick of the writing clock: the goals after `STATS_TICK_SECONDS` of
 * writing (none on a locked draft), with the script at `words` words and
 * `pages` pages, on the local date of `now`.
 */
export function writingTick(current: Goals, locked: boolean, words: number, pages: number, now: Date): Goals {
  const goals: Goals = { ...current };
  const added = locked ? 0 : TICK_MINUTES;
  goals.minutesToday += added;
  goals.totalMinutes += added;

  const relation = dayRelation(goals.today, now);
  if (relation > 0) {
    goals.today = dayText(now);
    goals.initWords = words;
    goals.initPages = pages;
    goals.wordStreakToday = false;
    goals.pageStreakToday = false;
    goals.minuteStreakToday = false;
    goals.minutesToday = 0;
    // The tick that opens a day counts no writing time.
    goals.totalMinutes -= added;
  }
  if (relation > 1) {
    goals.wordStreak = 0;
    goals.pageStreak = 0;
    goals.minuteStreak = 0;
  }

  goals.wordsToday = words - goals.initWords;
  goals.pagesToday = pages - goals.initPages;
  countStreak(goals, "words", goalMet(goals.words, goals.wordsToday));
  countStreak(goals, "pages", goalMet(goals.pages, goals.pagesToday));
  countStreak(goals, "minutes", goals.minutes !== null && goals.minutes > 0 && goals.minutesToday >= goals.minutes);
  return goals;
}

/** The goal an input asks for: none for an empty input, rounded otherwise. */
function goalOfInput(goal: GoalName, text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text);
  if (Number.isNaN(value)) return null;
  if (value === 0) return 0;
  return goal === "pages" ? Math.round(value * 10) / 10 : Math.round(value);
}

/**
 * What leaving a goal input does: a change that waits for confirmation, or
 * none (the input then shows the stored goal again).
 */
export function submitGoal(goal: GoalName, text: string, goals: Goals): PendingGoal | null {
  const value = goalOfInput(goal, text);
  const stored = goals[goal];
  const acceptable = goal === "minutes" ? value !== null && value > 0 : value !== 0;
  // For words and pages this takes an emptied input with a stored goal as a removal.
  if (acceptable && value !== stored) return { goal, value };
  if ((value === null || value === 0) && stored !== null) return { goal, value: null };
  return null;
}

const GOAL_WORD: Record<GoalName, string> = { words: "word", pages: "page", minutes: "writing time" };

export function confirmationText({ goal, value }: PendingGoal): string {
  if (value === null) return `Remove daily ${goal} goal?`;
  return `Set daily ${GOAL_WORD[goal]} goal to ${value} ${goal}?`;
}

/** The goals once a pending change is confirmed: the streak starts at 1 when today already meets it. */
export function confirmGoal(current: Goals, { goal, value }: PendingGoal): Goals {
  const today = current[TODAY_FIELD[goal]];
  const met = value !== null && (value > 0 ? today >= value : value < 0 && today <= value);
  return { ...current, [goal]: value, [STREAK_FIELD[goal]]: met ? 1 : 0, [STREAK_TODAY_FIELD[goal]]: met };
}
