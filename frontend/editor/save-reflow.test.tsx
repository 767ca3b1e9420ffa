// @vitest-environment jsdom
import { useLexicalComposerContext } from "@lexical/react/LexicalComposerContext";
import { act, cleanup, render } from "@testing-library/react";
import type { LexicalEditor } from "lexical";
import { useState } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { registerPagination } from "../layout/pagination";
import { newScriptSettings, type ScriptSettings } from "../records/script-settings";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext, type OpenScriptSettings } from "../screens/settings-context";
import { settle, signedInUser } from "../storage/test-support";
import { SAVE_SCREENPLAY } from "./commands";
import { EditorScreen } from "./EditorRoot";
import { INITIAL_DOCUMENT_TEXT } from "./initial-document";
import { stubTextEncoder } from "./test-kit";

// Installing the page flow reflows every page: count the installs.
vi.mock("../layout/pagination", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../layout/pagination")>();
  return { ...actual, registerPagination: vi.fn(actual.registerPagination) };
});

beforeEach(stubTextEncoder);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

it("a save keeps the page and element records, so the script is not laid out again", async () => {
  await signedInUser({ currentId: "SCRIPT000001" });
  let editor: LexicalEditor | null = null;
  let current: OpenScriptSettings = newScriptSettings();
  function Capture() {
    [editor] = useLexicalComposerContext();
    return null;
  }
  function Root() {
    const [s, setS] = useState<OpenScriptSettings>(current);
    current = s;
    const updateS = (next: OpenScriptSettings | ((now: OpenScriptSettings) => OpenScriptSettings)) =>
      setS((now) => (typeof next === "function" ? next(now) : next));
    return (
      <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, s, updateS }}>
        <EditorScreen initialText={INITIAL_DOCUMENT_TEXT}>
          <Capture />
        </EditorScreen>
      </SettingsContext.Provider>
    );
  }
  render(<Root />);
  await act(settle);
  const installs = vi.mocked(registerPagination).mock.calls.length;
  expect(installs).toBeGreaterThan(0);
  const before = current as ScriptSettings;

  await act(async () => {
    editor!.dispatchCommand(SAVE_SCREENPLAY, current);
    await settle();
  });

  expect(current).toBe(before);
  expect(before.version).toBe(2); // the save did run and stamp the record
  expect(vi.mocked(registerPagination).mock.calls.length).toBe(installs);
});
