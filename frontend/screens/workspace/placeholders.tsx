// Stand-in for the settings screen until it is built; it says so and closes.
import type { JSX } from "react";
import type { SettingsMenuProps } from "./widget-props";

export function SettingsMenu({ onSettingsStateChange }: SettingsMenuProps): JSX.Element {
  return (
    <div id="settingsMenu" className="visible">
      <p className="widget-pending">The settings screen is not built yet.</p>
      <button type="button" onClick={() => onSettingsStateChange(false)}>
        Close
      </button>
    </div>
  );
}
