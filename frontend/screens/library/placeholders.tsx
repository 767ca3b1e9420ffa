// Stands in for the library's settings panel until the settings screens land.
import { IconX } from "@tabler/icons-react";
import type { JSX } from "react";

export interface ProfileSettingsPanelProps {
  onSettingsStateChange: (open: boolean) => void;
}

export function ProfileSettingsPanel({ onSettingsStateChange }: ProfileSettingsPanelProps): JSX.Element {
  return (
    <div id="settingsMenu" className="simple-scroll visible">
      <div className="settingsContainer">
        <h2>Settings</h2>
        <button id="closeSettings" type="button" onClick={() => onSettingsStateChange(false)}>
          <IconX />
        </button>
      </div>
    </div>
  );
}
