// A Final Draft file in through the widget's ".FDX" import and out through
// its ".FDX" export and the save dialog.
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { readStore, seedOfflineUser, settingsStorePath, writeStore, type SeededUser } from "../lib/app-data";
import { newScriptSettings } from "../../../frontend/records/script-settings";
import { element, script } from "../lib/documents";
import { caretToEnd, shownElements, waitForEditor } from "../lib/editor";
import { answerFileDialog, shownWindows, waitForNewWindow } from "../lib/native-dialogs";
import { runnerEnv, waitFor } from "../lib/processes";
import { appOutput, startApp } from "../lib/session";

const FDX = `<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<FinalDraft DocumentType="Script" Template="No" Version="5">
  <Content>
    <Paragraph Number="7A" Type="Scene Heading"><Text>INT. FERRY CABIN - NIGHT</Text></Paragraph>
    <Paragraph Type="Action"><Text>The hull </Text><Text Style="Bold">groans</Text><Text>.</Text></Paragraph>
    <Paragraph Type="Character"><Text>NELL</Text></Paragraph>
    <Paragraph Type="Dialogue"><Text>Fish &amp; chips, then.</Text></Paragraph>
  </Content>
  <TitlePage><Content>
    <Paragraph Alignment="Center"><Text Style="Bold">CROSSING</Text></Paragraph>
    <Paragraph Alignment="Center"><Text>Written by</Text></Paragraph>
    <Paragraph Alignment="Center"><Text>Ida Moss</Text></Paragraph>
  </Content></TitlePage>
</FinalDraft>
`;

describe("Final Draft files", () => {
  it("imports through .FDX, fills a blank title page, and exports the script as Final Draft XML", async () => {
    let user!: SeededUser;
    const app = await startApp({
      seed: (appData) => {
        user = seedOfflineUser(appData, { document: script(element("action", "Opening.")) });
        const path = settingsStorePath(appData, user.userId);
        const entries = Object.fromEntries(readStore(path));
        const settings = entries[`settings.${user.scriptId}`] as Record<string, unknown>;
        settings.widgetStatus = { ...(settings.widgetStatus as object), importExport: true };
        // A title page still as a new script has it, which the file's fills.
        settings.titlePage = newScriptSettings().titlePage;
        writeStore(path, entries);
      },
    });
    const { browser } = app;
    const fail = (error: Error) => {
      throw new Error(`${error.message}\napplication output:\n${appOutput(app)}`);
    };
    await waitForEditor(browser);
    await browser.$("#export-menu .widget-content").waitForExist({ timeout: 10_000 });
    await caretToEnd(browser);

    const file = join(app.dir, "crossing.fdx");
    writeFileSync(file, FDX);
    await browser.$("#imports").$("button=.FDX").click();
    expect(await browser.$("#file_input").getAttribute("accept")).toBe(".fdx");
    await browser.$("#file_input").addValue(file);
    await waitFor("the imported heading", async () => (await shownElements(browser)).some((e) => e.text === "INT. FERRY CABIN - NIGHT") || undefined).catch(fail);
    const texts = (await shownElements(browser)).map((e) => `${e.className.split(" ").pop()}:${e.text}`);
    expect(texts).toEqual(["action:Opening.", "scene:INT. FERRY CABIN - NIGHT", "action:The hull groans.", "character:NELL", "dialogue:Fish & chips, then."]);
    const bold = await browser.execute(() => Array.from(document.querySelectorAll(".editor-text-bold")).map((node) => node.textContent));
    expect(bold).toEqual(["groans"]);

    // The row holds the new buttons beside the others.
    mkdirSync(join(dirname(runnerEnv("E2E_APP")), "screenshots"), { recursive: true });
    await browser.saveScreenshot(join(dirname(runnerEnv("E2E_APP")), "screenshots", "import-export-fdx.png"));
    const exported = join(app.dir, "out.fdx");
    const before = shownWindows();
    await browser.$("#exports").$("button=.FDX").click();
    const dialog = await waitForNewWindow(before, "the save dialog").catch(fail);
    await answerFileDialog(dialog, exported);
    await waitFor("the exported file", () => (existsSync(exported) && statSync(exported).size > 0) || undefined, 20_000).catch(fail);
    await waitFor("the whole file", () => readFileSync(exported, "utf8").includes("</FinalDraft>") || undefined, 20_000);
    const text = readFileSync(exported, "utf8");
    expect(text.startsWith('<?xml version="1.0" encoding="UTF-8"')).toBe(true);
    for (const fragment of [
      '<Paragraph Type="Action"><Text>Opening.</Text></Paragraph>',
      '<Paragraph Number="7A" Type="Scene Heading"><Text>INT. FERRY CABIN - NIGHT</Text></Paragraph>',
      '<Text Style="Bold">groans</Text>',
      "<Text>Fish &amp; chips, then.</Text>",
      // The script's title page was the blank default: the file's filled it.
      '<Text Style="Bold">CROSSING</Text>',
      "<Text>Ida Moss</Text>",
    ]) {
      expect(text).toContain(fragment);
    }
  });
});
