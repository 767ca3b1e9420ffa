import { describe, expect, it } from "vitest";
import { DEFAULT_SCRIPT_SETTINGS, type Goals } from "../../records/script-settings";
import { confirmationText, confirmGoal, countWords, dayRelation, ringOffset, submitGoal, writingTick } from "./goals";

const goalsOf = (fields: Partial<Goals> = {}): Goals => ({ ...structuredClone(DEFAULT_SCRIPT_SETTINGS.goals), ...fields });
const at = (month: number, day: number, year = 2025) => new Date(year, month - 1, day, 14, 30);

describe("rings", () => {
  it.each([
    [0, null, 220],
    [5, 0, 220],
    [50, 100, 110],
    [150, 100, 0],
    [-10, 100, 220],
    [-100, -200, 110],
    [-250, -200, 0],
    [10, -200, 220],
  ])("ringOffset(%d, %s) = %d", (value, goal, offset) => {
    expect(ringOffset(value, goal)).toBe(offset);
  });
});

describe("counting", () => {
  it.each([
    ["", 0],
    ["well-known fact", 3],
    ["tabs\tdo\tnot\tseparate", 1],
    ["  two  words\n\nthree ", 3],
    ["-- - --", 0],
  ])("%j has %d words", (text, words) => {
    expect(countWords(text)).toBe(words);
  });

  it.each([
    ["3/7/2025", at(3, 7), 0],
    ["03/07/2025", at(3, 7), 0],
    ["3/7/2025", at(3, 8), 1],
    ["12/31/2025", at(1, 1, 2026), 1],
    ["2/28/2025", at(3, 1), 1],
    ["3/7/2025", at(3, 9), 2],
    ["3/7/2025", at(3, 6), 2],
    ["1/1/2024", at(3, 7), 2],
  ])("day %s seen on %s is %d", (today, now, relation) => {
    expect(dayRelation(today, now)).toBe(relation);
  });
});

describe("writingTick", () => {
  it("opens a day at the first tick of a new script: counts from here, no minutes, no streaks", () => {
    const goals = writingTick(goalsOf({ wordStreak: 4, totalMinutes: 10 }), false, 1200, 9.5, at(3, 7));
    expect(goals).toMatchObject({
      today: "3/7/2025",
      initWords: 1200,
      initPages: 9.5,
      wordsToday: 0,
      pagesToday: 0,
      minutesToday: 0,
      totalMinutes: 10,
      wordStreak: 0,
    });
  });

  it.each([
    ["the next day keeps", at(3, 8), 5],
    ["two days later resets", at(3, 9), 0],
    ["an earlier date resets", at(3, 6), 0],
  ])("%s the streaks", (_name, now, streak) => {
    const goals = writingTick(goalsOf({ today: "3/7/2025", wordStreak: 5, pageStreak: 5, minuteStreak: 5, wordStreakToday: true }), false, 0, 0, now);
    expect([goals.wordStreak, goals.pageStreak, goals.minuteStreak]).toEqual([streak, streak, streak]);
    expect(goals.wordStreakToday).toBe(false);
  });

  it("counts minutes in steps of 3 s, but not on a locked draft", () => {
    const start = goalsOf({ today: "3/7/2025", minutesToday: 1, totalMinutes: 5 });
    expect(writingTick(start, false, 0, 0, at(3, 7))).toMatchObject({ minutesToday: 1.05, totalMinutes: 5.05 });
    expect(writingTick(start, true, 0, 0, at(3, 7))).toMatchObject({ minutesToday: 1, totalMinutes: 5 });
  });

  it("counts a met goal once, takes a word streak back the same day and keeps a minute streak", () => {
    let goals = goalsOf({ today: "3/7/2025", initWords: 100, words: 50, minutes: 1, minutesToday: 0.98, wordStreak: 2, minuteStreak: 7 });
    goals = writingTick(goals, false, 160, 0, at(3, 7));
    expect(goals).toMatchObject({ wordsToday: 60, wordStreak: 3, wordStreakToday: true, minuteStreak: 8, minuteStreakToday: true });
    goals = writingTick(goals, false, 170, 0, at(3, 7));
    expect(goals.wordStreak).toBe(3);
    goals = writingTick({ ...goals, minutes: 500 }, false, 120, 0, at(3, 7));
    expect(goals).toMatchObject({ wordsToday: 20, wordStreak: 2, wordStreakToday: false, minuteStreak: 8, minuteStreakToday: true });
  });

  it("meets a cutting goal once enough is removed, and fills its ring", () => {
    const goals = writingTick(goalsOf({ today: "3/7/2025", initWords: 1000, words: -200 }), false, 790, 0, at(3, 7));
    expect(goals).toMatchObject({ wordsToday: -210, wordStreak: 1, wordStreakToday: true });
    expect(ringOffset(goals.wordsToday, goals.words)).toBe(0);
  });

  it("leaves the record it was given as it was", () => {
    const start = goalsOf();
    const copy = structuredClone(start);
    writingTick(start, false, 10, 1, at(3, 7));
    expect(start).toEqual(copy);
  });
});

describe("goal entry", () => {
  it.each([
    ["pages", "2.46", {}, "Set daily page goal to 2.5 pages?"],
    ["words", "99.6", {}, "Set daily word goal to 100 words?"],
    ["minutes", "30", {}, "Set daily writing time goal to 30 minutes?"],
    ["words", "-200", { words: 500 }, "Set daily word goal to -200 words?"],
    ["words", "", { words: 500 }, "Remove daily words goal?"],
    ["minutes", "0", { minutes: 60 }, "Remove daily minutes goal?"],
    ["minutes", "", { minutes: 60 }, "Remove daily minutes goal?"],
  ])("%s %j asks %j", (goal, text, stored, question) => {
    const pending = submitGoal(goal as "words", text, goalsOf(stored));
    expect(pending && confirmationText(pending)).toBe(question);
  });

  it.each([
    ["a negative time goal", "minutes", "-5", { minutes: 60 }],
    ["the stored value", "words", "500", { words: 500 }],
    ["an empty input without a goal", "words", "", {}],
    ["zero without a goal", "pages", "0", {}],
  ])("asks nothing for %s", (_name, goal, text, stored) => {
    expect(submitGoal(goal as "words", text, goalsOf(stored))).toBeNull();
  });

  it.each([
    ["met", 30, { words: 25, wordStreak: 1, wordStreakToday: true }],
    ["not met", 10, { words: 25, wordStreak: 0, wordStreakToday: false }],
  ])("a confirmed goal already %s today starts its streak accordingly", (_name, wordsToday, expected) => {
    expect(confirmGoal(goalsOf({ wordsToday, wordStreak: 9 }), { goal: "words", value: 25 })).toMatchObject(expected);
  });

  it("removes a goal with its streak", () => {
    expect(confirmGoal(goalsOf({ pages: 2, pageStreak: 4, pageStreakToday: true }), { goal: "pages", value: null })).toMatchObject({
      pages: null,
      pageStreak: 0,
      pageStreakToday: false,
    });
  });
});
