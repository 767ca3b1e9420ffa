// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { useState, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stubTextEncoder } from "../../editor/test-kit";
import { newScriptSettings, type ScriptSettings } from "../../records/script-settings";
import type { UserRecord } from "../../records/user-record";
import { AppStore, SettingsStore, setUserStores, storeGet } from "../../storage/stores";
import { fakeService, settle, signedInUser, USER_ID, type FetchCall } from "../../storage/test-support";
import { readUserRecord } from "../../storage/user-record";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext, type OpenScriptSettings } from "../settings-context";
import { ProfileSettingsPanel } from "./ProfileSettingsPanel";
import { SettingsMenu } from "./SettingsMenu";

const SCRIPT_ID = "SCRIPT000001";
const VALID_TOKEN = `h.${btoa(JSON.stringify({ exp: 4102444800 }))}.s`;

beforeEach(() => {
  stubTextEncoder();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

interface Harness {
  container: HTMLElement;
  sUpdates: OpenScriptSettings[];
  gsUpdates: UserRecord[];
  closed: ReturnType<typeof vi.fn>;
  calls: FetchCall[];
}

/** A signed-in user in the editor, and the screen inside a provider that keeps both records. */
async function open(screen: "menu" | "panel", fields: Partial<UserRecord> = {}, settings = newScriptSettings()): Promise<Harness> {
  const calls = fakeService(() => ({ body: { message: "Success!" } }));
  const { user } = await signedInUser({ appView: "editor", currentId: SCRIPT_ID, cloudSave: true, token: VALID_TOKEN, ...fields });
  const sUpdates: OpenScriptSettings[] = [];
  const gsUpdates: UserRecord[] = [];
  const closed = vi.fn();
  function Provider({ children }: { children: ReactNode }) {
    const [s, setS] = useState<OpenScriptSettings>(settings);
    const [gs, setGS] = useState(user);
    const [connectionStatus, setConnectionStatus] = useState(true);
    const value = {
      ...DEFAULT_SETTINGS_CONTEXT,
      s,
      gs,
      connectionStatus,
      setConnectionStatus,
      updateS: (next: unknown) => {
        sUpdates.push(next as OpenScriptSettings);
        setS(next as OpenScriptSettings);
      },
      updateGS: (next: unknown) => {
        gsUpdates.push(next as UserRecord);
        setGS(next as UserRecord);
      },
    };
    return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
  }
  const { container } = render(
    <Provider>{screen === "menu" ? <SettingsMenu onSettingsStateChange={closed} /> : <ProfileSettingsPanel onSettingsStateChange={closed} />}</Provider>,
  );
  return { container, sUpdates, gsUpdates, closed, calls };
}

const el = <T extends HTMLElement = HTMLInputElement>(h: Harness, selector: string) => h.container.querySelector(selector) as T;
const press = (h: Harness, selector: string) => fireEvent.click(el(h, selector));
const type = (h: Harness, selector: string, value: string) => fireEvent.change(el(h, selector), { target: { value } });
/** Types into a number field and leaves it, which completes the value. */
const enter = (h: Harness, selector: string, value: string) => {
  type(h, selector, value);
  fireEvent.blur(el(h, selector));
};
const paths = (h: Harness) => h.calls.map((call) => call.url.split("/").pop());
const storedSettings = () => storeGet<ScriptSettings>(SettingsStore, `settings.${SCRIPT_ID}`);

describe("settings menu", () => {
  it("edits only the working copy, then on close applies once, fades out at 500 ms and is removed at 1500 ms", async () => {
    const h = await open("menu");
    type(h, "#title", "Orbit");
    press(h, "#a4Radio");
    press(h, "#showSceneNumbers");
    expect(el(h, "#title").value).toBe("Orbit");
    expect(el(h, "h6.lastCloudSave").textContent).toBe("Last Cloud Save for Orbit: Never");
    expect(h.sUpdates).toEqual([]);
    expect(await storedSettings()).toBeNull();

    press(h, "#closeSettings");
    press(h, "#closeSettings");
    expect(el(h, "#closeSettings .spinner")).not.toBeNull();
    await waitFor(() => expect(h.sUpdates).toHaveLength(1));
    const applied = h.sUpdates[0] as ScriptSettings;
    expect(applied.titlePage.title).toBe("Orbit");
    expect(applied.showSceneNumbers).toBe(true);
    // A4 with the letter margins kept: 11.7 − 2 inches and 8.3 − 2.5 inches
    expect(applied.pages).toMatchObject({ size: "a4", linesPerPage: 58, marginLeft: 1.5 });
    expect(applied.elements.action.charPerLine).toBe(58);
    expect(await storedSettings()).toEqual(applied);
    expect(paths(h)).toEqual(["save_user_settings", "update_screenplay_settings"]);
    expect(el(h, "#settingsMenu").className).toBe("simple-scroll visible");

    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(el(h, "#settingsMenu").className).toBe("simple-scroll");
    expect(h.closed).not.toHaveBeenCalled();
    await waitFor(() => expect(h.closed).toHaveBeenCalledWith(false), { timeout: 1500 });
    press(h, "#closeSettings");
    await act(settle);
    expect([h.sUpdates.length, h.closed.mock.calls.length, paths(h).length]).toEqual([1, 1, 2]);
  });

  it("steps element margins down when the page margin narrows the text, showing the chosen element", async () => {
    const settings = newScriptSettings();
    Object.assign(settings.elements.dialogue, { marginLeft: 3.4, marginRight: 1.5 });
    const h = await open("menu", {}, settings);
    fireEvent.change(el<HTMLSelectElement>(h, "#elementMargins"), { target: { value: "dialogue" } });
    expect(el(h, "#leftElMargin").value).toBe("3.4");
    enter(h, "#leftPageMargin", "2");
    expect([el(h, "#leftPageMargin").value, el(h, "#leftElMargin").value, el(h, "#rightElMargin").value]).toEqual(["2", "3", "1.5"]);
    enter(h, "#rightElMargin", "9");
    // 8.5 − 2 − 1 − 3 − 1
    expect(el(h, "#rightElMargin").value).toBe("1.5");
    press(h, "#marginSettings .defaultBtn");
    expect([el(h, "#leftElMargin").value, el(h, "#rightElMargin").value]).toEqual(["1", "1.5"]);
  });

  it("keeps a margin as it is typed and limits it when complete", async () => {
    const h = await open("menu");
    // Each key as the field receives it, then how the value is completed, and what it becomes.
    const cases: [string, string[], "blur" | "Enter", string][] = [
      ["#topPageMargin", ["", "-", "-1"], "blur", "0"],
      ["#topPageMargin", [".", ".5"], "Enter", "0.5"],
      ["#bottomPageMargin", ["", "1", "1.", "1.0", "1.05"], "blur", "1.05"],
      ["#bottomPageMargin", ["1."], "blur", "1"],
      ["#leftPageMargin", ["-", "-0", "-0."], "Enter", "0"],
      ["#rightPageMargin", [""], "blur", "0"],
      ["#leftElMargin", ["7"], "blur", "5"],
    ];
    for (const [field, keys, completion, value] of cases) {
      for (const typed of keys) {
        type(h, field, typed);
        expect(el(h, field).value).toBe(typed);
      }
      if (completion === "blur") fireEvent.blur(el(h, field));
      else fireEvent.keyDown(el(h, field), { key: "Enter" });
      expect(`${field} ${el(h, field).value}`).toBe(`${field} ${value}`);
    }
    // Arrow keys step the value in force by 0.1, within the same limits.
    fireEvent.keyDown(el(h, "#topPageMargin"), { key: "ArrowUp" });
    expect(el(h, "#topPageMargin").value).toBe("0.6");
    fireEvent.keyDown(el(h, "#rightPageMargin"), { key: "ArrowDown" });
    expect(el(h, "#rightPageMargin").value).toBe("0");
    press(h, "#closeSettings");
    await waitFor(() => expect(h.sUpdates).toHaveLength(1));
    expect((h.sUpdates[0] as ScriptSettings).pages).toMatchObject({ marginTop: 0.6, marginBottom: 1, marginLeft: 0, marginRight: 0 });
  });

  it("shows the based-on and contact fields only while they are included", async () => {
    const h = await open("menu");
    expect(["#basedText", "#basedAuthor", "#address1", "#email", "#phone"].map((id) => el(h, id))).toEqual([null, null, null, null, null]);
    press(h, "#basedOn");
    press(h, "#includeEmail");
    expect(el(h, "#basedText").placeholder).toBe("Based on...");
    expect(el(h, "#email").value).toBe("");
    press(h, "#writtenBy");
    press(h, "#alignRight");
    expect([el(h, "#writtenBy").checked, el(h, "#by2").checked, el(h, "#alignRight").checked]).toEqual([true, false, true]);
  });

  it("logs out: sign-in view first, records stored as they were, then the session ends", async () => {
    const h = await open("menu");
    type(h, "#title", "Orbit");
    press(h, ".settingsBtn");
    expect(h.gsUpdates[0].appView).toBe("login");
    await waitFor(async () => expect(await storeGet(AppStore, "user")).toBeNull());
    expect(paths(h)).toEqual(["save_user_settings", "update_screenplay_settings"]);
    // The stored view stays the editor, so "Use offline", which opens the
    // user's stores again, leads back to it.
    setUserStores(USER_ID);
    expect((await storedSettings())?.titlePage.title).toBe("Orbit");
    expect(await readUserRecord()).toMatchObject({ appView: "editor", token: "", currentId: SCRIPT_ID });
  });
});

describe("cloud save", () => {
  it.each([
    [true, "Not Logged In (Click to Authenticate)"],
    [false, "Not Connected"],
  ])("for a user who works offline with cloud saving %s the status says %s", async (cloudSave, text) => {
    const h = await open("menu", { token: "", cloudSave });
    expect(el(h, ".statusBox").textContent).toBe(text);
    press(h, ".statusBox");
    await act(settle);
    expect(h.gsUpdates.map((record) => record.appView)).toEqual(cloudSave ? ["login"] : []);
  });

  it("switching on stores the record and pings after a second; switching off stores nothing", async () => {
    const h = await open("panel", { cloudSave: false });
    expect(el(h, "label[for=enableCloud]").textContent).toBe("Disabled");
    press(h, "#enableCloud");
    expect(el(h, "label[for=enableCloud]").textContent).toBe("Enabled");
    await waitFor(() => expect(el(h, ".statusBox").textContent).toBe("Pinging..."));
    expect((await readUserRecord())?.cloudSave).toBe(true);
    expect(paths(h)).toEqual([]);
    await waitFor(() => expect(el(h, ".statusBox").textContent).toBe("Connected"), { timeout: 2000 });
    expect(paths(h)).toEqual(["ping"]);

    press(h, "#enableCloud");
    await act(settle);
    expect([el(h, ".statusBox").textContent, (await readUserRecord())?.cloudSave]).toEqual(["Not Connected", true]);
  });
});

describe("library settings panel", () => {
  it("has only the user sections; the theme changes the user record at once", async () => {
    const h = await open("panel", { themeColor: "brown", darkMode: false, backgroundImage: "waves" });
    expect(Array.from(h.container.querySelectorAll(".settingsBox > h2")).map((h2) => h2.textContent)).toEqual(["Theme", "Cloud Save", "Account"]);
    expect(h.container.querySelectorAll(".imageSelect")).toHaveLength(9);
    press(h, "#darkModeCheck");
    expect(h.gsUpdates.at(-1)).toMatchObject({ darkMode: true, backgroundImage: "darkWaves", themeColor: "brown" });
    fireEvent.click(h.container.querySelectorAll(".colorSelect")[3]);
    expect(h.gsUpdates.at(-1)).toMatchObject({ darkMode: true, backgroundImage: "darkWaves", themeColor: "blue" });
    expect(el(h, ".colorSelect.active").style.background).toBe("rgb(45, 125, 210)");
  });

  it("closing stores and uploads the record without waiting, fades at once and reports closed after 500 ms", async () => {
    const h = await open("panel", { cloudSave: true });
    press(h, "#enableCloud");
    press(h, "#closeSettings");
    expect(el(h, "#settingsMenu").className).toBe("simple-scroll");
    await waitFor(() => expect(paths(h)).toEqual(["save_user_settings"]));
    expect((await readUserRecord())?.cloudSave).toBe(false);
    expect(h.closed).not.toHaveBeenCalled();
    await waitFor(() => expect(h.closed).toHaveBeenCalledWith(false));
  });
});
