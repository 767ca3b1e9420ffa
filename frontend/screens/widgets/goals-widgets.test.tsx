// @vitest-environment jsdom
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { $createTextNode, $getRoot, COMMAND_PRIORITY_NORMAL, createEditor, type LexicalEditor, type SerializedEditorState } from "lexical";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { $isScreenplayElementNode } from "../../document";
import { SAVE_SCREENPLAY } from "../../editor/commands";
import { EditorScreen } from "../../editor/EditorRoot";
import { INITIAL_DOCUMENT_TEXT, type InitialDocument } from "../../editor/initial-document";
import { isDocumentComplete, splitOpening } from "../../editor/open-in-parts";
import { ScreenplayNodes } from "../../document";
import type { EditorStateJSON } from "../../document/editor-state-json";
import { featureScriptJSON } from "../../tests/fixtures/feature-script";
import { edit, stubTextEncoder } from "../../editor/test-kit";
import { newScriptSettings, type Goals, type ScriptSettings } from "../../records/script-settings";
import { settingsKey } from "../../storage/session";
import { SettingsStore, storeGet } from "../../storage/stores";
import { settle, signedInUser } from "../../storage/test-support";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext, type OpenScriptSettings } from "../settings-context";
import { DailyGoalsWidget } from "./DailyGoalsWidget";
import { StatsWidget } from "./StatsWidget";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

interface Mounted {
  editor: LexicalEditor;
  container: HTMLElement;
  settings: () => ScriptSettings;
  ticks: () => number;
  saves: number[];
}

/** The editor with the statistics beside it, on settings that live in state like the root's. */
function mountStats(initial: ScriptSettings, children: "stats" | "goals" = "stats", document: InitialDocument = INITIAL_DOCUMENT_TEXT): Mounted {
  let editor: LexicalEditor | null = null;
  let current = initial;
  let ticks = 0;
  function Stats() {
    const [composer] = useLexicalComposerContext();
    editor = composer;
    return children === "stats" ? <StatsWidget editor={composer} /> : <DailyGoalsWidget />;
  }
  function Root() {
    const [s, setS] = useState<OpenScriptSettings>(initial);
    current = s as ScriptSettings;
    const updateS = (next: OpenScriptSettings | ((now: OpenScriptSettings) => OpenScriptSettings)) => {
      if (typeof next === "function") ticks++;
      setS((now) => (typeof next === "function" ? next(now) : next));
    };
    return (
      <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, s, updateS }}>
        <EditorScreen initialText={document}>
          <Stats />
        </EditorScreen>
      </SettingsContext.Provider>
    );
  }
  const { container } = render(<Root />);
  // Counts the saves that reach the editor's save, and stops them there.
  const saves: number[] = [];
  editor!.registerCommand(
    SAVE_SCREENPLAY,
    () => {
      saves.push(Date.now());
      return true;
    },
    COMMAND_PRIORITY_NORMAL,
  );
  return { editor: editor!, container, settings: () => current, ticks: () => ticks, saves };
}

function typeInto(editor: LexicalEditor, text: string): void {
  edit(editor, () => {
    const element = $getRoot().getAllTextNodes()[0].getParent();
    if ($isScreenplayElementNode(element)) element.append($createTextNode(text));
  });
}

describe("StatsWidget", () => {
  beforeEach(() => vi.useFakeTimers({ now: new Date(2025, 2, 7, 9, 0) }));

  it("ticks at once and every 3 s, pauses 10 s after the last key with one tick and one save, and wakes on a key", async () => {
    const { editor, container, ticks, saves } = mountStats(newScriptSettings());
    await act(async () => {});
    expect(ticks()).toBe(1);
    typeInto(editor, " and more words");
    await act(async () => vi.advanceTimersByTime(3000));
    expect(ticks()).toBe(2);

    await act(async () => vi.advanceTimersByTime(7000)); // 10 s without a key
    expect(ticks()).toBe(5); // ticks at 6 s and 9 s, and the pause's own
    expect(saves).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(120_000));
    expect([ticks(), saves.length]).toEqual([5, 1]);

    const page = container.querySelector("#editor")!;
    await act(async () => {
      page.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }));
      vi.advanceTimersByTime(9000);
    });
    expect(ticks()).toBe(8);
    page.dispatchEvent(new KeyboardEvent("keydown", { key: "b", bubbles: true }));
    await act(async () => vi.advanceTimersByTime(9999));
    expect(ticks()).toBe(11);
    // Nothing was typed since the last save: the pause saves nothing.
    await act(async () => vi.advanceTimersByTime(1));
    expect([ticks(), saves.length]).toEqual([12, 1]);
  });

  it("saves every 60 s while the writer types, and only what changed", async () => {
    const { editor, container, saves } = mountStats(newScriptSettings());
    const page = container.querySelector("#editor")!;
    const keyEvery = async (ms: number, times: number, change: boolean) => {
      for (let i = 0; i < times; i++) {
        if (change) typeInto(editor, "x");
        page.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true }));
        await act(async () => vi.advanceTimersByTime(ms));
      }
    };
    await keyEvery(5000, 12, true);
    expect(saves).toHaveLength(1);
    await keyEvery(5000, 12, false); // keys that change nothing, such as arrows
    expect(saves).toHaveLength(1);
  });

  it("counts words, pages and minutes into the goals and shows the rings of the shown goals", async () => {
    const settings = newScriptSettings();
    settings.goals = { ...settings.goals, words: 10, showPages: false };
    const { editor, container, settings: current } = mountStats(settings);
    await act(async () => {});
    typeInto(editor, " one two-three four five");
    await act(async () => vi.advanceTimersByTime(3000));
    const goals: Goals = current().goals;
    expect(goals).toMatchObject({ today: "3/7/2025", initWords: 2, wordsToday: 5, minutesToday: 0.05 });
    expect(current().pageCount).toBeGreaterThan(0);
    expect([...container.querySelectorAll(".stat h6 span")].map((unit) => unit.textContent)).toEqual(["words", "min."]);
    const wordRing = container.querySelector(".stat .progress") as SVGCircleElement;
    expect(wordRing.style.strokeDashoffset).toBe("110");

    fireEvent.click(container.querySelector(".stat h6")!);
    expect(container.querySelector(".stat h6")!.textContent).toBe("7wordstotal");
  });

  it("counts none of the pages of a long script that come in as it opens as written today", async () => {
    const { first, rest } = splitOpening(featureScriptJSON({ elements: 600 }) as unknown as EditorStateJSON);
    const parsed = createEditor({ nodes: [...ScreenplayNodes] }).parseEditorState(first as unknown as SerializedEditorState);
    const { editor, settings: current } = mountStats(newScriptSettings(), "stats", { first: parsed, rest });
    await act(async () => {});
    expect(isDocumentComplete(editor)).toBe(false);
    for (let i = 0; i < 100 && !isDocumentComplete(editor); i++) await act(async () => vi.advanceTimersByTime(16));
    expect(isDocumentComplete(editor)).toBe(true);
    await act(async () => vi.advanceTimersByTime(6000));
    expect(current().goals).toMatchObject({ today: "3/7/2025", pagesToday: 0, wordsToday: 0 });
    expect(current().goals.initPages).toBeGreaterThan(25);
    expect(current().pageCount).toBe(current().goals.initPages);
  });

  it("adds no minutes on a locked draft", async () => {
    const settings = newScriptSettings();
    settings.locked = true;
    settings.goals = { ...settings.goals, today: "3/7/2025", minutesToday: 2 };
    const { settings: current } = mountStats(settings);
    await act(async () => vi.advanceTimersByTime(9000));
    expect(current().goals.minutesToday).toBe(2);
  });

  it("stops its clock and its listener when it unmounts", async () => {
    const { container, ticks } = mountStats(newScriptSettings());
    await act(async () => {});
    const page = container.querySelector("#editor")!;
    cleanup();
    const before = ticks();
    page.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }));
    vi.advanceTimersByTime(60_000);
    expect(ticks()).toBe(before);
  });
});

describe("DailyGoalsWidget", () => {
  beforeEach(stubTextEncoder);

  it("asks before setting a goal, stores it at once, and puts the stored goal back on cancel", async () => {
    await signedInUser({ currentId: "SCRIPT000001" });
    const settings = newScriptSettings();
    settings.goals = { ...settings.goals, pages: 2, pagesToday: 3 };
    const { container, settings: current } = mountStats(settings, "goals");
    const input = container.querySelector("#pageGoal") as HTMLInputElement;
    expect(input.value).toBe("2");

    fireEvent.change(input, { target: { value: "2.46" } });
    fireEvent.blur(input);
    expect(container.querySelector(".confirm")!.textContent).toBe("Set daily page goal to 2.5 pages?");
    expect(container.querySelector(".warning")!.textContent).toBe("This will reset your daily streak to 0.");
    fireEvent.click(container.querySelector(".cancel-goal")!);
    expect((container.querySelector("#pageGoal") as HTMLInputElement).value).toBe("2");

    const again = container.querySelector("#pageGoal") as HTMLInputElement;
    fireEvent.change(again, { target: { value: "2.46" } });
    fireEvent.keyUp(again, { key: "Enter" });
    await act(async () => {
      fireEvent.click(container.querySelector(".confirm-goal")!);
      await settle();
    });
    expect(current().goals).toMatchObject({ pages: 2.5, pageStreak: 1, pageStreakToday: true });
    const stored = await storeGet<ScriptSettings>(SettingsStore, settingsKey("SCRIPT000001"));
    expect(stored!.goals.pages).toBe(2.5);
  });

  it("hides a goal: its input is disabled and its row drawn as hidden", async () => {
    const { container, settings: current } = mountStats(newScriptSettings(), "goals");
    fireEvent.click(container.querySelectorAll(".eye")[0]);
    expect(current().goals.showWords).toBe(false);
    expect((container.querySelector("#wordGoal") as HTMLInputElement).disabled).toBe(true);
    expect(container.querySelector(".goal")!.classList.contains("hidden")).toBe(true);
  });
});
