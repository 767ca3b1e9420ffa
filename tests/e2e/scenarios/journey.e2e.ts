// A new writer's whole way through the application, screen after screen, in
// the real executable against the loopback service: the proof that the
// screens work together. Every step checks what the writer would see and
// keeps a screenshot under build/e2e-artifacts/journey/.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { APP_STORE, readScriptFile, readStore, scriptFilePath, settingsStorePath } from "../lib/app-data";
import { elementsOf } from "../lib/documents";
import { answerFileDialog, shownWindows, waitForNewWindow } from "../lib/native-dialogs";
import { installBrowserStandIn, type BrowserStandIn } from "../lib/browser-stand-in";
import { Key, caretToEnd, chord, press, shownElements, typeText, waitForEditor } from "../lib/editor";
import { waitFor } from "../lib/processes";
import { artifactFolder, clickText, drag, rootVariable, screenPoint, texts, waitForLibrary, waitForView } from "../lib/screens";
import { startService } from "../lib/service";
import { startApp, type AppSession } from "../lib/session";

const EMAIL = "noor@example.test";
const PASSWORD = "kettle and rain";
// Short beats that bring the speech below to the foot of page 1.
const FILLER = [
  "Rain taps the window.", "The clock ticks.", "A cup rattles.", "Noor sits.", "Ben stands.", "The light flickers.",
  "A dog barks outside.", "Noor looks up.", "Ben looks away.", "The kettle cools.", "Silence.", "A car passes.",
  "The rain grows louder.", "Ben sighs.", "Noor smiles.", "The radio crackles.", "Static.",
];
const SPEECH =
  "I kept the kettle on all night. I thought you would come home before the rain. When you did not, I sat here " +
  "and counted the cars that passed. One after another. Then the light came up over the yard. The radio started " +
  "talking about the weather again. Nobody called.";
const WRITTEN: [string, string][] = [
  ["shot", "FADE IN:"],
  ["scene", "INT. kitchen - DAY"],
  ["action", "Steam rises from the kettle. NOOR pours two cups."],
  ["character", "noor"],
  ["parenthetical", "(quietly)"],
  ["dialogue", "Is anybody up?"],
  ["dual-dialogue", "noorBen?BENOnly the kettle."],
  ...FILLER.map((text): [string, string] => ["action", text]),
  ["character", "noor"],
  ["dialogue", SPEECH.slice(0, SPEECH.indexOf("Then"))],
  ["dialogue", SPEECH.slice(SPEECH.indexOf("Then"))],
  ["transition", "cut to:"],
  ["scene", "EXT. garden - NIGHT"],
  ["action", "Rain on the empty swing."],
];
const TITLE = "Kettle Weather";
// The types as stored: the dual dialogue block holds its four elements.
const asStored = (shown: [string, string][]) =>
  shown.flatMap(([type]) => (type === "dual-dialogue" ? ["character", "dialogue", "character", "dialogue"] : [type]));
const ROWS = ["text-formats", "notes-menu", "character-menu", "scene-menu", "word-tool", "export-menu", "goals-menu"];

/** A speech split over two pages as the one speech it is. */
function joinSplitSpeeches(elements: [string, string][]): [string, string][] {
  const out: [string, string][] = [];
  for (const [type, text] of elements) {
    const last = out.at(-1);
    if (type === "dialogue" && last?.[0] === "dialogue") last[1] = (last[1] + text).replace(/\s+$/, "");
    else out.push([type, text]);
  }
  return out;
}

const asFountainKeepsIt = ([type, text]: [string, string]): [string, string] => (type === "shot" ? ["action", text] : [type, text]);

/** Cues and the rest as the writer sees them: [type, text]. */
async function shownCues(browser: WebdriverIO.Browser): Promise<[string, string][]> {
  return (await shownElements(browser)).map((e) => [e.className.replace("editor-element ", ""), e.text]);
}

/** The page numbers, the pages that end with "(MORE)" and the continued speakers, as drawn. */
async function marks(browser: WebdriverIO.Browser) {
  return browser.execute(() => {
    const pages = [...document.querySelectorAll("#contentEditable .page")];
    return {
      pages: pages.map((page) => page.querySelector(".pageNum")?.textContent ?? ""),
      more: pages.flatMap((page, index) => (page.querySelector(".more") ? [index] : [])),
      contd: pages.flatMap((page, index) => {
        const contd = page.querySelector<HTMLElement>(".contd");
        return contd ? [{ page: index, text: contd.innerText.trim() }] : [];
      }),
    };
  });
}

/** Opens a row of the right panel and waits for it to stand open. */
async function openRow(browser: WebdriverIO.Browser, row: string): Promise<void> {
  const toggle = browser.$(`#${row} .row-toggle`);
  await browser.execute((target) => target.scrollIntoView({ block: "center" }), await toggle.getElement());
  await toggle.click();
  await settled(browser);
}

/** Waits, after a view's change, until what fades in is fully drawn. */
async function settled(browser: WebdriverIO.Browser): Promise<void> {
  await waitFor("the view to settle", () =>
    browser.execute(() =>
      document.getAnimations().every((animation) => animation.playState !== "running" || animation.effect?.getTiming().iterations === Infinity),
    ),
  );
}

/** Waits for the suggestions, checks them, and takes one with the arrow keys and Enter. */
async function choose(browser: WebdriverIO.Browser, offered: string[], chosen: string): Promise<void> {
  // The list draws its options in capitals.
  const shown = async () => (await texts(browser, "#optionSelect li")).map((text) => text.toUpperCase());
  await waitFor(`the suggestions ${offered.join(", ")}`, async () => (await shown()).join("|") === offered.join("|"), 10_000);
  await press(browser, ...Array(offered.indexOf(chosen) + 1).fill(Key.ArrowDown));
  expect(await browser.execute(() => document.activeElement?.textContent?.trim().toUpperCase())).toBe(chosen);
  await press(browser, Key.Enter);
  await waitFor("the suggestions to close", async () => (await shown()).length === 0);
}

describe("a writer's journey", () => {
  it("registers, writes, exports, comes back, and finds the script again after leaving the device", async () => {
    const service = await startService();
    rmSync(artifactFolder("journey"), { recursive: true, force: true });
    const shots = artifactFolder("journey");
    let step = 0;
    const shot = async (app: AppSession, name: string) => {
      await settled(app.browser);
      step += 1;
      await app.browser.saveScreenshot(join(shots, `${String(step).padStart(2, "0")}-${name}.png`));
    };
    // 1. A fresh device: the splash, then the sign-in view.
    let browserStandIn!: BrowserStandIn;
    let app = await startApp({ seed: (appData) => void (browserStandIn = installBrowserStandIn(dirname(appData))) });
    let { browser } = app;
    // Shown once its logo is drawn and it tells what start-up does.
    await waitFor(
      "the splash",
      () => browser.execute(() => !!document.querySelector<HTMLImageElement>(".fullScreen #logo")?.complete && !!document.querySelector(".fullScreen p")),
      20_000,
      50,
    );
    await shot(app, "splash");
    await waitForView(browser, "login");
    expect(await texts(browser, "#login-modal button")).toEqual(["Register", "Sign In"]);
    expect(await texts(browser, ".userBubble")).toEqual([]);
    await shot(app, "sign-in");

    // 2. Register: the service's page for the new account opens in the
    // browser, where the writer finishes the account; then sign in.
    await browser.$("#email").click();
    await typeText(browser, EMAIL);
    await browser.$("#password").click();
    await typeText(browser, PASSWORD);
    await clickText(browser, "#login-modal button", "Register");
    const opened = await browserStandIn.nextOpened();
    expect(opened).toBe(`${service.url}/new-account?user_email=${encodeURIComponent(EMAIL)}`);
    const form = await (await fetch(opened)).text();
    expect(form).toContain(`value="${EMAIL}"`);
    const finished = await fetch(`${service.url}/new-account`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ email: EMAIL, name: "Noor", password: PASSWORD }),
    });
    expect(await finished.text()).toContain("Your account is ready");
    await clickText(browser, "#login-modal button", "Sign In");
    await waitForLibrary(browser);
    const account = [...service.users.values()].find((user) => user.email === EMAIL)!;
    expect(readStore(join(app.appData, APP_STORE)).get("user")).toBe(account.id);
    // A new user's library holds the sample screenplay.
    await waitFor("the sample's card", async () => (await texts(browser, ".title-card .title")).join("|") === "Getting Started");
    await settled(browser);
    await shot(app, "library-first-start");

    // 3. A screenplay and a folder; the screenplay is filed in the folder by dragging.
    await clickText(browser, ".mini-title-card", "New Screenplay");
    await waitFor("the new screenplay's card", async () => (await texts(browser, ".title-card .title")).includes("Untitled"));
    await clickText(browser, ".mini-title-card", "New Folder");
    await waitFor("the new folder's card", async () => (await texts(browser, ".folder-card .title")).includes("New Folder"));
    await drag(await screenPoint(browser, ".title-card", "Untitled"), await screenPoint(browser, ".folder-card", "New Folder"));
    await waitFor("the screenplay to be filed", async () => (await texts(browser, ".folder-card .revision"))[0] === "1 screenplay");
    expect(await texts(browser, ".title-card .title")).toEqual(["Getting Started"]);
    await shot(app, "library-filed");

    // 4. Open it: the workspace with every widget row.
    await clickText(browser, ".folder-card", "New Folder");
    await waitFor("the folder's screenplay", async () => (await texts(browser, "#screenplayInfo h1"))[0] === "Untitled");
    await (await browser.$(".revisionList .editBtn")).click();
    await waitForEditor(browser);
    expect(await browser.execute((rows: string[]) => rows.filter((id) => document.getElementById(id)), ROWS)).toEqual(ROWS);
    await shot(app, "workspace");

    // 5. A scene written with the keyboard alone.
    await caretToEnd(browser);
    await press(browser, Key.Enter);
    await choose(browser, ["INT.", "EXT."], "INT.");
    await typeText(browser, "kitchen - ");
    await choose(browser, ["DAY", "NIGHT"], "DAY");
    await typeText(browser, `${Key.Enter}Steam rises from the kettle. NOOR pours two cups.`);
    await typeText(browser, `${Key.Enter}noor${Key.Enter}${Key.Tab}(quietly)${Key.Enter}Is anybody up?${Key.Enter}`);
    // The second time the cue comes from the suggestions, and the two speak at once.
    await typeText(browser, "no");
    await choose(browser, ["NOOR"], "NOOR");
    await typeText(browser, `${Key.Enter}Ben?${Key.Enter}BEN${Key.Enter}Only the kettle.`);
    // Both speeches selected, then side by side.
    await chord(browser, Key.Shift, ...Array(3).fill(Key.ArrowUp));
    await browser.$("#element-dual_dialogue.lit").waitForExist({ timeout: 5000 });
    await browser.$("#element-dual_dialogue").click();
    await browser.$("#contentEditable .dual_container").waitForExist({ timeout: 5000 });
    // Enter on the selected block goes on below it with an action.
    await press(browser, Key.Enter);
    await typeText(browser, FILLER.join(`${Key.Enter}${Key.Tab}`));
    // The next cue comes from the suggestions; its speech runs over the page's foot.
    await typeText(browser, `${Key.Enter}no`);
    await choose(browser, ["NOOR"], "NOOR");
    await typeText(browser, `${Key.Enter}${SPEECH}`);
    // Back through the types from the cue: action, scene, shot, transition.
    await press(browser, Key.Enter);
    await chord(browser, Key.Shift, ...Array(4).fill(Key.Tab));
    await typeText(browser, "cut to:");
    await press(browser, Key.Enter);
    await choose(browser, ["INT.", "EXT."], "EXT.");
    await typeText(browser, "garden - ");
    await choose(browser, ["DAY", "NIGHT"], "NIGHT");
    await typeText(browser, `${Key.Enter}Rain on the empty swing.`);
    expect(await shownCues(browser)).toEqual(WRITTEN);
    // Page 1 ends inside the speech: "(MORE)" at its foot, the speaker again on page 2.
    expect(await marks(browser)).toEqual({ pages: ["", "2."], more: [0], contd: [{ page: 1, text: "NOOR (CONT'D)" }] });
    await shot(app, "scene-written");

    // 6. Find and replace a word; rename a character; put the garden scene first.
    await openRow(browser, "word-tool");
    await browser.$("#searchTerm").click();
    await typeText(browser, `kettle${Key.Enter}`);
    await waitFor("the hits counted", async () => (await texts(browser, "#words label span"))[0] === "1 of 3");
    // The row's content fits it: nothing clipped, no scroll bar.
    expect(await browser.execute(() => {
      const content = document.querySelector("#word-tool .widget-content")!;
      return content.scrollHeight <= content.clientHeight;
    })).toBe(true);
    await browser.$("#replaceTerm").click();
    await typeText(browser, "teapot");
    await browser.$("#words .replace-all").click();
    await waitFor("the replacements", async () => (await texts(browser, "#replaceMessage"))[0] === "Replaced 3/3");
    expect((await shownElements(browser)).filter((e) => /kettle/i.test(e.text) && !e.className.includes("dual"))).toEqual([]);
    expect((await shownElements(browser)).filter((e) => /teapot/.test(e.text)).length).toBe(3);
    await shot(app, "replaced");

    await openRow(browser, "character-menu");
    const noor = browser.$("#characters").$("li*=NOOR");
    await noor.waitForExist({ timeout: 5000 });
    await noor.$(".dropdownBtn").click();
    await noor.$('[aria-label="Edit"]').waitForClickable({ timeout: 5000 });
    await noor.$('[aria-label="Edit"]').click();
    await noor.$(".character-details input").setValue("Nora");
    await noor.$('[aria-label="Confirm"]').click();
    await waitFor("every cue renamed", async () =>
      (await shownElements(browser)).filter((e) => e.className.endsWith(" character")).every((e) => e.text === "Nora"),
    );
    expect((await marks(browser)).contd).toEqual([{ page: 1, text: "NORA (CONT'D)" }]);

    await openRow(browser, "scene-menu");
    expect(await texts(browser, "#scenes li")).toEqual(["1. INT. KITCHEN - DAY", "2. EXT. GARDEN - NIGHT"]);
    // Dropped on the upper half of the first scene: before it.
    await drag(await screenPoint(browser, "#scenes li", "2."), await screenPoint(browser, "#scenes li", "1.", 0.2));
    await waitFor("the garden scene first", async () => (await texts(browser, "#scenes li")).join("|") === "1. EXT. GARDEN - NIGHT|2. INT. KITCHEN - DAY");
    const reordered = (await shownElements(browser)).map((e) => e.text);
    expect(reordered.slice(0, 4)).toEqual(["FADE IN:", "EXT. garden - NIGHT", "Rain on the empty swing.", "INT. kitchen - DAY"]);
    await shot(app, "widgets");

    // 7. A daily goal; the title page and the dark theme in the settings.
    await openRow(browser, "goals-menu");
    await browser.$("#wordGoal").click();
    await typeText(browser, `500${Key.Enter}`);
    await waitFor("the goal's question", async () => (await texts(browser, "#goals .confirm"))[0] === "Set daily word goal to 500 words?");
    await browser.$("#goals .confirm-goal").click();
    await waitFor("the goal set", async () => (await browser.$("#wordGoal").getValue()) === "500");
    await browser.$("#settings").click();
    await browser.$("#settingsMenu.visible").waitForExist({ timeout: 10_000 });
    await browser.$("#title").click();
    await chord(browser, Key.Ctrl, "a");
    await typeText(browser, TITLE);
    await browser.$("label[for=darkModeCheck]").click();
    await waitFor("the dark theme", async () => (await rootVariable(browser, "--white")) === "#333");
    await settled(browser);
    await shot(app, "settings-dark");
    await browser.$("#closeSettings").click();
    await browser.$("#settingsMenu").waitForExist({ reverse: true, timeout: 10_000 });
    expect(await texts(browser, ".title-page > .title-element")).toContain(TITLE);
    expect(await texts(browser, "#header-title")).toEqual([`${TITLE}, Draft 1`]);

    // 8. Save; export the PDF, the Fountain text and the native file through the save dialog.
    await chord(browser, Key.Ctrl, "s");
    await waitFor("the SAVED! note", () =>
      browser.execute(() => {
        const note = document.getElementById("savedMessage");
        return note?.textContent === "SAVED!" && getComputedStyle(note).opacity === "1";
      }),
    );
    const scriptId = (readStore(settingsStorePath(app.appData, account.id)).get("global") as { currentId: string }).currentId;
    const scriptPath = scriptFilePath(app.appData, account.id, scriptId);
    await waitFor("the script file", () => existsSync(scriptPath));
    const stored = elementsOf(readScriptFile(scriptPath));
    expect(stored.map(([type]) => type)).toEqual(asStored(await shownCues(browser)));
    await openRow(browser, "export-menu");
    const files = { pdf: join(app.dir, `${TITLE}.pdf`), fountain: join(app.dir, `${TITLE}.fountain`), tsln: join(app.dir, `${TITLE}.tsln`) };
    for (const [kind, path] of Object.entries(files)) {
      const before = shownWindows();
      await browser.$("#exports").$(`button=.${kind.toUpperCase()}`).click();
      await answerFileDialog(await waitForNewWindow(before, `the save dialog for the ${kind} file`), path);
      await waitFor(`the ${kind} file`, () => existsSync(path) && statSync(path).size > 0, 20_000);
    }
    await waitFor("the whole PDF", () => readFileSync(files.pdf).includes("%%EOF"), 20_000);
    const pdfText = (page: number) => execFileSync("pdftotext", ["-f", String(page), "-l", String(page), "-layout", files.pdf, "-"], { encoding: "utf8" });
    // A title page, then the pages the editor shows, marked as it marks them.
    expect(execFileSync("pdfinfo", [files.pdf], { encoding: "utf8" })).toMatch(/Pages:\s+3\n/);
    expect(pdfText(1)).toContain(TITLE);
    const [first, second] = [pdfText(2), pdfText(3)];
    const shown = await shownElements(browser);
    const words = (text: string) => text.replace(/\s+/g, " ");
    expect(await marks(browser)).toEqual({ pages: ["", "2."], more: [0], contd: [{ page: 1, text: "NORA (CONT'D)" }] });
    expect(words(first)).toMatch(/\(MORE\)\s*$/);
    // The cue prints as it is stored; the editor draws it in capitals.
    expect(words(second)).toMatch(/^ 2\. Nora \(CONT'D\) /);
    expect(words(second)).toContain(words(shown.find((e) => e.page === 1)!.text).trim());
    expect(words(first)).toContain(words(shown.filter((e) => e.page === 0).at(-1)!.text).trim());
    await shot(app, "exported");
    const lastShown = await shownCues(browser);

    // 9. Close the window and start again: the same writer, script and theme.
    await browser.$("#titlebar-close").click().catch(() => undefined);
    expect(await app.waitForExit()).toBe(0);
    app = await startApp({ again: app });
    browser = app.browser;
    await waitForView(browser, "editor");
    await waitForEditor(browser);
    expect(await rootVariable(browser, "--white")).toBe("#333");
    expect(await texts(browser, "#header-title")).toEqual([`${TITLE}, Draft 1`]);
    expect(await shownCues(browser)).toEqual(lastShown);
    await shot(app, "started-again");

    // The exported Fountain and native files, imported into a new script.
    await browser.$("#profile").click();
    await waitForLibrary(browser);
    await clickText(browser, ".mini-title-card", "New Screenplay");
    await clickText(browser, ".title-card", "Untitled");
    await waitFor("the new screenplay", async () => (await texts(browser, "#screenplayInfo h1"))[0] === "Untitled");
    await (await browser.$(".revisionList li.active .editBtn")).click();
    await waitForEditor(browser);
    const fresh = (await shownCues(browser)).length;
    await openRow(browser, "export-menu");
    for (const [button, path] of [[".FOUNTAIN/.TXT", files.fountain], [".TSLN", files.tsln]]) {
      const count = (await shownCues(browser)).length;
      await caretToEnd(browser);
      // Under automation WebKit answers the file chooser itself with the file the input is handed.
      await browser.$("#imports").$(`button=${button}`).click();
      await browser.$("#file_input").addValue(path);
      await waitFor(`the ${button} import`, async () => (await shownCues(browser)).length > count);
    }
    await chord(browser, Key.Ctrl, "s");
    const copyId = (readStore(settingsStorePath(app.appData, account.id)).get("global") as { currentId: string }).currentId;
    const copyPath = scriptFilePath(app.appData, account.id, copyId);
    await waitFor("the new script's file", () => existsSync(copyPath));
    const imported = elementsOf(readScriptFile(copyPath)).slice(fresh);
    const original = joinSplitSpeeches(stored);
    expect(imported.length).toBe(2 * original.length);
    // The native file keeps every element as it was; Fountain text keeps what
    // its markup can say: a shot reads back as an action; cues and transitions keep their case.
    expect(joinSplitSpeeches(imported.slice(original.length))).toEqual(original);
    expect(joinSplitSpeeches(imported.slice(0, original.length))).toEqual(original.map(asFountainKeepsIt));
    await shot(app, "imported");

    // 10. Synchronise with the service, leave the device, sign in again, find the script.
    await browser.$("#profile").click();
    await waitForLibrary(browser);
    await waitFor("the service's copy", () => {
      const copy = account.screenplays.get(scriptId);
      return (copy?.settings as { titlePage?: { title?: string } } | undefined)?.titlePage?.title === TITLE &&
        JSON.stringify(copy?.screenplay).includes("Nobody called.");
    }, 30_000);
    await waitFor("the folder on the service", () => [...account.folders.values()].some((folder) => folder.name === "New Folder"));
    await shot(app, "library-synchronised");

    await browser.$("#profileSettings").click();
    await clickText(browser, "button", "Log Out");
    await waitForView(browser, "login");
    expect(await texts(browser, ".userBubble h3")).toEqual(["N"]);
    await browser.$("#email").click();
    await typeText(browser, EMAIL);
    await clickText(browser, "#login-modal a", "Erase Noor from this device?");
    await waitFor("the erase dialog", async () => (await texts(browser, "#deletion-modal h3"))[0] === "Erase All Data for Noor?");
    await shot(app, "erase-dialog");
    await clickText(browser, "#deletion-modal button", "Erase Data");
    await waitFor("the user gone from the device", async () => (await texts(browser, ".userBubble")).length === 0 && !existsSync(join(app.appData, account.id, "scripts", `${scriptId}.tslnx`)));

    await browser.$("#password").click();
    await typeText(browser, PASSWORD);
    await clickText(browser, "#login-modal button", "Sign In");
    await waitForLibrary(browser);
    await waitFor("the folder back from the service", async () => (await texts(browser, ".folder-card .title")).includes("New Folder"), 30_000);
    await clickText(browser, ".folder-card", "New Folder");
    await waitFor("the script back from the service", async () => (await texts(browser, ".title-card .title")).includes(TITLE), 30_000);
    await clickText(browser, ".title-card", TITLE);
    await waitFor("its information", async () => (await texts(browser, "#screenplayInfo h1"))[0] === TITLE);
    await waitFor("its file", () => existsSync(scriptPath));
    expect(elementsOf(readScriptFile(scriptPath))).toEqual(stored);
    // The service kept the writer's dark theme too.
    expect(await rootVariable(browser, "--white")).toBe("#333");
    await shot(app, "found-again");
  }, 240_000);
});
