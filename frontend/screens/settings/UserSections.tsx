// The sections "Theme", "Cloud Save" and "Account", shared by the editor's
// settings screen and the library's settings panel.
import IconCloud from "@tabler/icons-react/icons/IconCloud";
import IconCloudCheck from "@tabler/icons-react/icons/IconCloudCheck";
import IconCloudX from "@tabler/icons-react/icons/IconCloudX";
import IconLogout from "@tabler/icons-react/icons/IconLogout";
import IconPalette from "@tabler/icons-react/icons/IconPalette";
import IconUser from "@tabler/icons-react/icons/IconUser";
import { useState, type ComponentType, type JSX } from "react";
import { ThemeTables } from "../../records/theme-tables";
import type { UserRecord } from "../../records/user-record";
import { logFailure } from "../../storage/log";
import { saveUserRecord } from "../../storage/session";
import { useSettings } from "../settings-context";
import { openAccountPage } from "../sign-in/account";
import { IconCloudSync } from "../ui/icons";
import { SettingsSection } from "./SettingsFrame";
import { chooseTheme, isNotLoggedIn, logOutWith, pingConnection, PING_DELAY_MS, statusBox, type StatusIcon } from "./user-settings";

export interface UserSettings {
  pinging: boolean;
  notLoggedIn: boolean;
  pingFromSettings: () => void;
  setCloudSave: (on: boolean) => Promise<void>;
  logOut: () => Promise<void>;
}

/**
 * The state and operations of the user sections. `storeRecords` is the
 * screen's own step of its log-out: it stores the records as they were.
 */
export function useUserSettings(storeRecords: (before: UserRecord) => Promise<unknown>): UserSettings {
  const { gs, updateGS, setConnectionStatus } = useSettings();
  const [pinging, setPinging] = useState(false);
  const [notLoggedIn] = useState(() => isNotLoggedIn(gs));

  const pingFromSettings = () => {
    if (notLoggedIn) return;
    setPinging(true);
    setTimeout(() => {
      void pingConnection().then((connected) => {
        setConnectionStatus(connected);
        setPinging(false);
      });
    }, PING_DELAY_MS);
  };

  const setCloudSave = async (on: boolean) => {
    const next = { ...gs, cloudSave: on };
    updateGS(next);
    if (!on) return;
    try {
      await saveUserRecord(next, false);
    } catch (error) {
      logFailure("Failed to store the user record:", error);
      return;
    }
    pingFromSettings();
  };

  const logOut = () => logOutWith(gs, updateGS, storeRecords).catch((error) => logFailure("Failed to log out:", error));

  return { pinging, notLoggedIn, pingFromSettings, setCloudSave, logOut };
}

export function ThemeSection(): JSX.Element {
  const { gs, updateGS } = useSettings();
  const textures = ThemeTables.textures.filter((row) => row.dark === gs.darkMode);
  return (
    <SettingsSection icon={IconPalette} name="Theme" contentClass="theme-select">
      <h3>Color</h3>
      {ThemeTables.colors.map((row) => (
        <div
          key={row.name}
          className={row.name === gs.themeColor ? "colorSelect active" : "colorSelect"}
          style={{ background: row.primary }}
          onClick={() => updateGS(chooseTheme(gs, row.name, gs.darkMode, gs.backgroundImage))}
        />
      ))}
      <div className="darkMode">
        <input
          type="checkbox"
          id="darkModeCheck"
          name="darkModeCheck"
          checked={gs.darkMode}
          onChange={(event) => updateGS(chooseTheme(gs, gs.themeColor, gs.darkMode, gs.backgroundImage, event.target.checked))}
        />
        <label htmlFor="darkModeCheck">Noir</label>
      </div>
      <h3>Background Texture</h3>
      {textures.map((row) => (
        <div
          key={row.name}
          className={row.name === gs.backgroundImage ? "imageSelect active" : "imageSelect"}
          style={{ backgroundImage: `url("${row.img}")` }}
          onClick={() => updateGS(chooseTheme(gs, gs.themeColor, gs.darkMode, row.name))}
        />
      ))}
    </SettingsSection>
  );
}

const STATUS_ICONS: Record<StatusIcon, ComponentType> = {
  pinging: IconCloudSync,
  connected: IconCloudCheck,
  disconnected: IconCloudX,
};

/** `lastCloudSave` is the line under the switch; the library's panel has none. */
export function CloudSaveSection({ user, lastCloudSave }: { user: UserSettings; lastCloudSave?: string }): JSX.Element {
  const { gs, connectionStatus } = useSettings();
  const status = statusBox(user.pinging, user.notLoggedIn, gs.cloudSave, connectionStatus);
  const StatusIconView = STATUS_ICONS[status.icon];
  const press = () => {
    if (status.press === "ping") user.pingFromSettings();
    else if (status.press === "logOut") void user.logOut();
  };
  return (
    <SettingsSection icon={IconCloud} name="Cloud Save" id="cloudSettings">
      <h3>Status</h3>
      <h5>
        <div className="statusBox" onClick={press}>
          <StatusIconView />
          <span>{status.text}</span>
        </div>
      </h5>
      <input
        type="checkbox"
        id="enableCloud"
        name="enableCloud"
        checked={gs.cloudSave}
        onChange={(event) => void user.setCloudSave(event.target.checked)}
      />
      <label htmlFor="enableCloud">{gs.cloudSave ? "Enabled" : "Disabled"}</label>
      {lastCloudSave !== undefined && <h6 className="lastCloudSave">{lastCloudSave}</h6>}
    </SettingsSection>
  );
}

export function AccountSection({ user }: { user: UserSettings }): JSX.Element {
  return (
    <SettingsSection icon={IconUser} name="Account">
      <button type="button" className="settingsBtn" onClick={() => void user.logOut()}>
        <IconLogout />
        Log Out
      </button>
      <button type="button" className="settingsBtn" onClick={openAccountPage}>
        <IconUser />
        Edit Account
      </button>
    </SettingsSection>
  );
}
