// Synchronising a long list from the service stand-in in the real web view:
// 3,000 screenplays and 10,000 folders arrive on a device that has none of
// them. How long until the library is in step, and the longest frame meanwhile.
import { it } from "vitest";
import { newScriptSettings } from "../../frontend/records/script-settings";
import { seedOfflineUser } from "../../tests/e2e/lib/app-data";
import { element, script } from "../../tests/e2e/lib/documents";
import { sleep, waitFor } from "../../tests/e2e/lib/processes";
import { startService } from "../../tests/e2e/lib/service";
import { startApp } from "../../tests/e2e/lib/session";

const SCREENPLAYS = 3000;
const FOLDERS = 10_000;
// Long enough for the page to start watching its frames before the lists come.
const HOLD_MS = 8000;

const ms = (value: number) => `${value.toFixed(1)} ms`;

it("synchronises 3,000 screenplays and 10,000 folders", async () => {
  const service = await startService();
  const account = service.addUser({ email: "many@example.test" });
  const when = new Date(Date.now() - 3600_000).toISOString();
  for (let i = 0; i < FOLDERS; i++) account.folders.set(`F${String(i).padStart(11, "0")}`, { name: `Folder ${i}`, last_modified: when });
  const document = script(element("shot", "FADE IN:"), element("scene", "INT. ARCHIVE - NIGHT"), element("action", "A line of action."));
  for (let i = 0; i < SCREENPLAYS; i++) {
    const id = `S${String(i).padStart(11, "0")}`;
    const settings = { ...newScriptSettings(), baseId: id, version: 3, lastModified: when, folderId: i % 3 === 0 ? "" : `F${String(i * 3).padStart(11, "0")}` };
    settings.titlePage.title = `Screenplay ${i}`;
    account.screenplays.set(id, { settings, screenplay: document, characters: [], blacklist: [], version: 3, last_modified: when });
  }
  for (const path of ["get_folders", "get_screenplay_dates"]) service.switches.set(path, { delayMs: HOLD_MS });

  const app = await startApp({
    seed: (appData) => {
      seedOfflineUser(appData, { document: script(element("shot", "FADE IN:")), record: { appView: "profile", token: service.tokenFor(account), cloudSave: true } });
    },
  });
  const { browser } = app;
  await waitFor("the folder list asked for", () => service.requests.some((r) => r.path === "get_folders"), 60_000, 20);
  const asked = Date.now();
  await browser.execute(() => {
    const w = window as unknown as { __frames: number[]; __at: number[]; __watching: boolean };
    w.__frames = [];
    w.__at = [];
    w.__watching = true;
    let last = performance.now();
    const step = (now: number) => {
      w.__frames.push(now - last);
      w.__at.push(now);
      last = now;
      if (w.__watching) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const listsAt = asked + HOLD_MS;
  await sleep(Math.max(0, listsAt - Date.now()));
  await waitFor(
    "the library in step",
    () => browser.execute(() => !!document.querySelector("#cloudStatus .tabler-icon-cloud-check") || !!document.querySelector("#cloudStatus .tabler-icon-cloud-x")),
    600_000,
    100,
  );
  const took = Date.now() - listsAt;
  const { frames, at, ok } = await browser.execute(() => {
    const w = window as unknown as { __frames: number[]; __at: number[]; __watching: boolean };
    w.__watching = false;
    return { frames: w.__frames.slice(1), at: w.__at.slice(1), ok: !!document.querySelector("#cloudStatus .tabler-icon-cloud-check") };
  });
  if (process.env.BENCH_DETAIL) {
    const top = frames.map((f, i) => [f, at[i] - at[0]]).sort((a, b) => b[0] - a[0]).slice(0, 25);
    console.log(top.map(([f, t]) => `${f.toFixed(0)}@${(t / 1000).toFixed(1)}s`).join(" "));
  }
  const downloads = service.requests.filter((r) => r.path === "download_screenplay").length;
  const sorted = [...frames].sort((a, b) => a - b);
  console.log(
    [
      `synchronising ${SCREENPLAYS} screenplays and ${FOLDERS} folders from the stand-in${ok ? "" : " (the pass reported a failure)"}`,
      `  lists to in step: ${(took / 1000).toFixed(1)} s (${downloads} screenplays downloaded, ${(downloads / (took / 1000)).toFixed(0)} a second)`,
      `  frames meanwhile: ${frames.length}, median ${ms(sorted[Math.floor(sorted.length / 2)] ?? 0)}, longest ${ms(sorted[sorted.length - 1] ?? 0)}, ` +
        `${frames.filter((f) => f > 50).length} over 50 ms`,
    ].join("\n"),
  );
}, 900_000);
