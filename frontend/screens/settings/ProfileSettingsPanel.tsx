// The library screen's settings panel: the user sections only.
import { useEffect, useRef, useState, type JSX } from "react";
import type { UserRecord } from "../../records/user-record";
import { logFailure } from "../../storage/log";
import { saveUserRecord } from "../../storage/session";
import { useSettings } from "../settings-context";
import { SettingsFrame } from "./SettingsFrame";
import { AccountSection, CloudSaveSection, ThemeSection, useUserSettings } from "./UserSections";

export const PANEL_REMOVAL_DELAY_MS = 500;

export interface ProfileSettingsPanelProps {
  onSettingsStateChange: (shown: boolean) => void;
}

/**
 * Stores the user record and uploads it without waiting, fades the panel out
 * and reports it closed after the fade.
 */
export function closeProfileSettings(
  user: UserRecord,
  setVisible: (visible: boolean) => void,
  onSettingsStateChange: (shown: boolean) => void,
): ReturnType<typeof setTimeout> {
  saveUserRecord(user, true).catch((error) => logFailure("Failed to store the user record:", error));
  setVisible(false);
  return setTimeout(() => onSettingsStateChange(false), PANEL_REMOVAL_DELAY_MS);
}

export function ProfileSettingsPanel({ onSettingsStateChange }: ProfileSettingsPanelProps): JSX.Element {
  const { gs } = useSettings();
  const [visible, setVisible] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => {
    setVisible(true);
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const user = useUserSettings((before) => saveUserRecord(before, true));

  return (
    <SettingsFrame visible={visible} onClose={() => timers.current.push(closeProfileSettings(gs, setVisible, onSettingsStateChange))}>
      <ThemeSection />
      <CloudSaveSection user={user} />
      <AccountSection user={user} />
    </SettingsFrame>
  );
}
