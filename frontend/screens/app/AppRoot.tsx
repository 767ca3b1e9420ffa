// The application root: the start-up sequence behind the splash, the shared
// records, the switch between the three views and the theme.
import { Suspense, useCallback, useEffect, useMemo, useRef, useState, type JSX, type MouseEvent } from "react";
import { getConnectionState, onConnectionStateChange } from "../../cloud/connection";
import { DEFAULT_SCRIPT_SETTINGS } from "../../records/script-settings";
import { DEFAULT_USER_RECORD, type UserRecord } from "../../records/user-record";
import { saveAppTheme } from "../../storage/device-users";
import { logFailure } from "../../storage/log";
import { storeSave, type StoreHandle } from "../../storage/stores";
import { isScriptSettings } from "../../storage/session";
import { SettingsContext, type OpenScriptSettings, type RecordUpdate, type SettingsContextValue } from "../settings-context";
import { LoginView } from "../sign-in/LoginView";
import { reportFirstViewPainted } from "./first-paint";
import { Splash } from "./Splash";
import { takeStartup } from "./startup";
import { applyTheme, sameTheme, type ThemeChoice } from "./theme";
import { TimerGroup } from "./timers";
import { runUpdateCheck } from "./update";
import { loadView, viewComponent } from "./views";
import { onLibraryRebuilt } from "../../library/rebuild";
import { answerCloseRequests, CLOSE_ANYWAY_TEXT, setAskToClose } from "./close";

/** After the update check: the splash stays opaque this long, then fades. */
export const STARTUP_OPAQUE_MS = 4000;
export const STARTUP_SPLASH_MS = 5000;
/** A switch to the editor or the sign-in view: view change, fade, removal. */
export const SWITCH_VIEW_MS = 2000;
export const SWITCH_FADE_MS = 3000;
export const SWITCH_SPLASH_MS = 4000;

function replaced<T>(next: T | ((current: T) => T), current: T): T {
  return typeof next === "function" ? (next as (current: T) => T)(current) : next;
}

function themeOf(record: UserRecord): ThemeChoice {
  return { themeColor: record.themeColor, darkMode: record.darkMode, backgroundImage: record.backgroundImage };
}

/** Saves the stores once, whichever of its callers comes first. */
function laterSaves(): { hold(stores: StoreHandle[]): void; run(): void } {
  let stores: StoreHandle[] = [];
  return {
    hold(held) {
      stores = held;
    },
    run() {
      const due = stores;
      stores = [];
      for (const store of due) storeSave(store).catch((error) => logFailure("Error saving a store:", error));
    },
  };
}

export function suppressContextMenu(event: MouseEvent): void {
  event.preventDefault();
}

function caption(s: OpenScriptSettings): string | null {
  return isScriptSettings(s) ? `${s.titlePage.title}, Draft ${s.revision}` : null;
}

/** A question or a notice over every view: the writer answers it before anything else. */
function RootNotice({ text, buttons }: { text: string; buttons: { id: string; label: string; act: () => void }[] }): JSX.Element {
  return (
    <div className="root-notice-backdrop">
      <div className="writer-notice root-notice" role="alertdialog">
        <p>{text}</p>
        {buttons.map((button) => (
          <button key={button.id} id={button.id} type="button" onClick={button.act}>
            {button.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export function AppRoot({ platform }: { platform: string }): JSX.Element {
  const [s, setS] = useState<OpenScriptSettings>(DEFAULT_SCRIPT_SETTINGS);
  const [gs, setGS] = useState<UserRecord>(DEFAULT_USER_RECORD);
  const [connectionStatus, setConnectionStatus] = useState<boolean>(getConnectionState);
  const [splashMounted, setSplashMounted] = useState(true);
  const [splashOpaque, setSplashOpaque] = useState(true);
  const [shownView, setShownView] = useState("");
  const [startupComplete, setStartupComplete] = useState(false);
  const [splashStatus, setSplashStatus] = useState("Checking for updates...");
  const [closeAnswer, setCloseAnswer] = useState<((close: boolean) => void) | null>(null);
  const [rootNotice, setRootNotice] = useState<string | null>(null);

  // The effects below read these without re-running when they change.
  const shown = useRef("");
  const appliedTheme = useRef<ThemeChoice>(themeOf(DEFAULT_USER_RECORD));
  const [startupTimers] = useState(() => new TimerGroup());
  const [viewTimers] = useState(() => new TimerGroup());
  const [startupSaves] = useState(laterSaves);

  const show = useCallback((view: string) => {
    shown.current = view;
    setShownView(view);
  }, []);

  const updateS = useCallback<RecordUpdate<OpenScriptSettings>>((next) => setS((current) => replaced(next, current)), []);
  const updateGS = useCallback<RecordUpdate<UserRecord>>((next) => setGS((current) => replaced(next, current)), []);

  useEffect(() => {
    let live = true;
    const later = (fn: () => void, ms: number) => startupTimers.after(ms, () => live && fn());
    const { checking, session, heldSaves } = takeStartup();
    void heldSaves.then((stores) => startupSaves.hold(stores));
    void (async () => {
      const { record, settings } = await session;
      await heldSaves;
      appliedTheme.current = themeOf(record);
      if (!live) return;
      const viewCode = loadView(record.appView);
      await runUpdateCheck((text) => live && setSplashStatus(text), later, checking);
      await viewCode;
      if (!live) return;
      setGS(record);
      setS(settings);
      show(record.appView);
      startupTimers.after(STARTUP_OPAQUE_MS, () => {
        // A window that is not shown draws no frame: the saves wait no longer.
        startupSaves.run();
        setSplashOpaque(false);
        setStartupComplete(true);
      });
      startupTimers.after(STARTUP_SPLASH_MS, () => setSplashMounted(false));
    })().catch((error) => {
      logFailure("Start-up failed:", error);
      startupSaves.run();
    });
    return () => {
      live = false;
      startupSaves.run();
      startupTimers.clear();
      viewTimers.clear();
    };
  }, [show, startupTimers, viewTimers, startupSaves]);

  // A view asked for during start-up is acted on once start-up is complete.
  useEffect(() => {
    const hadPending = viewTimers.clear();
    if (!startupComplete) return;
    const requested = gs.appView;
    if (requested === shown.current) {
      // Back to the view still shown before the last switch took effect:
      // nothing to cover any more.
      if (hadPending) {
        setSplashMounted(false);
        setSplashOpaque(false);
      }
      return;
    }
    // The switch owns the splash from now on.
    startupTimers.clear();
    if (requested === "editor" || requested === "login") {
      setSplashMounted(true);
      setSplashOpaque(true);
      viewTimers.after(SWITCH_VIEW_MS, () => show(requested));
      viewTimers.after(SWITCH_FADE_MS, () => setSplashOpaque(false));
      viewTimers.after(SWITCH_SPLASH_MS, () => setSplashMounted(false));
    } else {
      setSplashMounted(false);
      setSplashOpaque(false);
      show(requested);
    }
  }, [gs.appView, startupComplete, show, startupTimers, viewTimers]);

  useEffect(() => {
    if (!startupComplete) return;
    const theme = themeOf(gs);
    if (sameTheme(theme, appliedTheme.current)) return;
    appliedTheme.current = theme;
    applyTheme(theme.themeColor, theme.darkMode, theme.backgroundImage);
    saveAppTheme(theme).catch((error) => logFailure("Error saving the sign-in theme:", error));
  }, [gs.themeColor, gs.darkMode, gs.backgroundImage, startupComplete]);

  const firstView = useRef(true);
  useEffect(() => {
    if (shownView === "" || !firstView.current) return;
    firstView.current = false;
    return reportFirstViewPainted(shownView, () => {
      startupSaves.run();
      // Ready before the writer asks for them.
      void loadView("profile").then(() => loadView("editor"));
    });
  }, [shownView, startupSaves]);

  useEffect(() => {
    onConnectionStateChange(setConnectionStatus);
    return () => onConnectionStateChange(null);
  }, []);

  // A close or a sign-out whose save failed asks here; a rebuilt library is told here.
  useEffect(() => {
    setAskToClose(() => new Promise<boolean>((resolve) => setCloseAnswer(() => resolve)));
    onLibraryRebuilt(setRootNotice);
    let stop: (() => void) | null = null;
    let live = true;
    answerCloseRequests().then(
      (unlisten) => (live ? (stop = unlisten) : unlisten()),
      (error) => logFailure("Error listening for close requests:", error),
    );
    return () => {
      live = false;
      stop?.();
      onLibraryRebuilt(null);
    };
  }, []);
  const answerClose = (close: boolean) => {
    closeAnswer?.(close);
    setCloseAnswer(null);
  };

  // Chosen once per view shown, so a view never changes component (and state) while it stays.
  const LoadedView = useMemo(() => (shownView === "editor" || shownView === "profile" ? viewComponent(shownView) : null), [shownView]);

  const value: SettingsContextValue = { s, updateS, gs, updateGS, connectionStatus, setConnectionStatus };
  const title = !splashOpaque && shownView === "editor" ? caption(s) : null;

  return (
    <div id="appRoot" data-view={shownView} onContextMenu={suppressContextMenu}>
      {title !== null && (
        <h6 id="header-title" className={platform === "macos" ? "right" : undefined}>
          {title}
        </h6>
      )}
      {splashMounted && <Splash opaque={splashOpaque} status={startupComplete ? null : splashStatus} />}
      {closeAnswer !== null && (
        <RootNotice
          text={CLOSE_ANYWAY_TEXT}
          buttons={[
            { id: "closeAnyway", label: "Close", act: () => answerClose(true) },
            { id: "keepOpen", label: "Keep Open", act: () => answerClose(false) },
          ]}
        />
      )}
      {rootNotice !== null && startupComplete && closeAnswer === null && (
        <RootNotice text={rootNotice} buttons={[{ id: "rootNoticeOk", label: "OK", act: () => setRootNotice(null) }]} />
      )}
      <SettingsContext.Provider value={value}>
        <Suspense fallback={null}>
          {shownView === "login" ? <LoginView /> : LoadedView && <LoadedView />}
        </Suspense>
      </SettingsContext.Provider>
    </div>
  );
}
