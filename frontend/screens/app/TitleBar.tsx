// The page draws the window's whole title bar: drag region, resize strip and
// the window buttons.
import IconMinus from "@tabler/icons-react/icons/IconMinus";
import IconSquare from "@tabler/icons-react/icons/IconSquare";
import IconX from "@tabler/icons-react/icons/IconX";
import type { JSX } from "react";
import { platform } from "../../host/os";
import { currentWindowLabel, minimize, toggleMaximize } from "../../host/window";
import { AppRoot, suppressContextMenu } from "./AppRoot";
import { closeWindowSafely } from "./close";
import "./app.css";

/** The host's platform name, or "" where the page runs without the host. */
export function platformName(): string {
  try {
    return platform();
  } catch {
    return "";
  }
}

// A failed window command leaves the window as it was; nothing to tell the writer.
function windowCommand(command: (label: string) => Promise<void>): () => void {
  return () => {
    command(currentWindowLabel()).catch((error) => console.error("Window command failed:", error));
  };
}

export function TitleBar(): JSX.Element {
  const platformNow = platformName();
  return (
    <>
      <div id="titlebar" data-drag-region onContextMenu={suppressContextMenu}>
        <div id="resizer" />
        {/* A frameless window needs its buttons everywhere but on macOS. */}
        {platformNow !== "macos" && (
          <>
            <div className="titlebar-button" id="titlebar-minimize" onClick={windowCommand(minimize)}>
              <IconMinus size={16} stroke={2} color="white" aria-label="minimize" role="img" />
            </div>
            <div className="titlebar-button" id="titlebar-maximize" onClick={windowCommand(toggleMaximize)}>
              <IconSquare className="small" size={16} stroke={2} color="white" aria-label="maximize" role="img" />
            </div>
            <div className="titlebar-button" id="titlebar-close" onClick={() => void closeWindowSafely()}>
              <IconX size={16} stroke={2} color="white" aria-label="close" role="img" />
            </div>
          </>
        )}
      </div>
      <AppRoot platform={platformNow} />
    </>
  );
}
