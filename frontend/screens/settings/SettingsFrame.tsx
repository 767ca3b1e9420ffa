// The frame both settings screens share: the full-screen scroller, the
// "Settings" heading with its close button, and the section boxes.
import IconLoader2 from "@tabler/icons-react/icons/IconLoader2";
import IconX from "@tabler/icons-react/icons/IconX";
import type { TablerIcon } from "@tabler/icons-react";
import type { JSX, ReactNode } from "react";
import "./settings.css";

export function SettingsFrame({
  visible,
  closing = false,
  onClose,
  children,
}: {
  visible: boolean;
  closing?: boolean;
  onClose: () => void;
  children: ReactNode;
}): JSX.Element {
  return (
    <div id="settingsMenu" className={visible ? "simple-scroll visible" : "simple-scroll"}>
      <div className="settingsContainer">
        <div className="settingsHeader">
          <h1>Settings</h1>
          <div className="icon-circle" id="closeSettings" onClick={closing ? undefined : onClose}>
            {closing ? <IconLoader2 className="spinner" /> : <IconX />}
          </div>
        </div>
        {children}
      </div>
    </div>
  );
}

export function SettingsSection({
  icon: Icon,
  name,
  id,
  contentId,
  contentClass,
  lockedNote,
  children,
}: {
  icon: TablerIcon;
  name: string;
  id?: string;
  contentId?: string;
  contentClass?: string;
  /** Shown instead of letting the controls change anything: the section is read-only. */
  lockedNote?: string;
  children: ReactNode;
}): JSX.Element {
  return (
    <div className="settingsBox" id={id}>
      <h2>
        <Icon />
        {name}
      </h2>
      <div className={contentClass ? `content ${contentClass}` : "content"} id={contentId}>
        {lockedNote === undefined ? (
          children
        ) : (
          <>
            <p className="locked-note">{lockedNote}</p>
            <fieldset className="locked" disabled>
              {children}
            </fieldset>
          </>
        )}
      </div>
    </div>
  );
}
