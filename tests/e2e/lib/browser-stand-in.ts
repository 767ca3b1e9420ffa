// The system browser on the test display: a desktop entry in the scenario's
// own data home that the application's shell open finds as the default
// handler of web addresses, and that only notes the address it was given. A
// scenario then loads that page itself, as the writer's browser would.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./processes";

export interface BrowserStandIn {
  /** Waits for the next address handed to the browser and gives it. */
  nextOpened(timeoutMs?: number): Promise<string>;
}

/** Installs the stand-in in `dataHome` ($XDG_DATA_HOME of the application). */
export function installBrowserStandIn(dataHome: string): BrowserStandIn {
  const applications = join(dataHome, "applications");
  const log = join(dataHome, "browser-opened.txt");
  const program = join(dataHome, "e2e-browser.sh");
  mkdirSync(applications, { recursive: true });
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(program, 0o755);
  writeFileSync(
    join(applications, "e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${program} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  // The user's own defaults, which come before the system's.
  writeFileSync(
    join(applications, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\nx-scheme-handler/https=e2e-browser.desktop\n",
  );
  let seen = 0;
  return {
    nextOpened(timeoutMs = 15_000) {
      return waitFor(
        "an address opened in the browser",
        () => {
          const lines = existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
          return lines.length > seen ? lines[seen++] : undefined;
        },
        timeoutMs,
        100,
      );
    },
  };
}
