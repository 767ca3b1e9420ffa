// Stand-ins for the widgets that are not built yet. Each takes the props its
// real widget will take, so that swapping in the real one is one import.
import type { JSX } from "react";
import type {
  AutocompletePopupProps,
  CharactersWidgetProps,
  FindReplaceWidgetProps,
  FormattingWidgetProps,
  NotebookWidgetProps,
  ScenesWidgetProps,
  SettingsMenuProps,
} from "./widget-props";

function Pending({ name }: { name: string }): JSX.Element {
  return <p className="widget-pending">{name} is not built yet.</p>;
}

export function FormattingWidget(_props: FormattingWidgetProps): JSX.Element {
  return <Pending name="Formatting" />;
}

export function NotebookWidget(_props: NotebookWidgetProps): JSX.Element {
  return <Pending name="The notebook" />;
}

export function CharactersWidget(_props: CharactersWidgetProps): JSX.Element {
  return <Pending name="The character list" />;
}

export function ScenesWidget(_props: ScenesWidgetProps): JSX.Element {
  return <Pending name="The scene list" />;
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
