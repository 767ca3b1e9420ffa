// Stand-ins for the widgets that are not built yet. Each takes the props its
// real widget will take, so that swapping in the real one is one import.
import type { JSX } from "react";
import type {
  AutocompletePopupProps,
  FindReplaceWidgetProps,
  SettingsMenuProps,
} from "./widget-props";

function Pending({ name }: { name: string }): JSX.Element {
  return <p className="widget-pending">{name} is not built yet.</p>;
}

export function FindReplaceWidget(_props: FindReplaceWidgetProps): JSX.Element {
  return <Pending name="Find and replace" />;
}

export function AutocompletePopup(_props: AutocompletePopupProps): null {
  return null;
}

export function SettingsMenu({ onSettingsStateChange }: SettingsMenuProps): JSX.Element {
  return (
    <div id="settingsMenu" className="visible">
      <Pending name="The settings screen" />
      <button type="button" onClick={() => onSettingsStateChange(false)}>
        Close
      </button>
    </div>
  );
}
