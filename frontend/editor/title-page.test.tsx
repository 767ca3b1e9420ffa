// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { newScriptSettings, type TitlePage } from "../records/script-settings";
import { DEFAULT_SETTINGS_CONTEXT, SettingsContext } from "../screens/settings-context";
import { TitlePageView } from "./TitlePageView";

afterEach(cleanup);

function show(fields: Partial<TitlePage>): HTMLElement {
  const settings = newScriptSettings();
  Object.assign(settings.titlePage, fields);
  return render(
    <SettingsContext.Provider value={{ ...DEFAULT_SETTINGS_CONTEXT, s: settings }}>
      <TitlePageView />
    </SettingsContext.Provider>,
  ).container;
}

const lines = (container: HTMLElement, selector: string) =>
  Array.from(container.querySelectorAll(selector)).map((line) => line.textContent);

describe("title page", () => {
  it("draws title, by-line and author, and the based-on lines", () => {
    const page = show({ title: "Orbit", author: "Ada", basedOn: true, basedText: "the novel Drift", basedAuthor: "Bo Lin" });
    expect(lines(page, ".title-page > .title-element")).toEqual(["Orbit", "by", "Ada", "the novel Drift  by", "Bo Lin"]);
    const title = page.querySelector<HTMLElement>(".title-element")!;
    expect([title.style.textTransform, title.style.fontWeight, title.style.textDecoration, title.style.marginTop]).toEqual([
      "uppercase",
      "bold",
      "underline",
      "20em",
    ]);
  });

  it("shows the based-on text and a space, without by, when there is no source author", () => {
    const page = show({ basedOn: true, basedText: "Drift", basedAuthor: "", boldTitle: false });
    expect(lines(page, ".title-page > .title-element")).toEqual(["Untitled", "by", "John Doe", "Drift ", ""]);
    expect(page.querySelector<HTMLElement>(".title-element")!.style.fontWeight).toBe("");
  });

  it("lists only the contact lines that are included and not empty, on the chosen side", () => {
    const page = show({
      footerAlign: "right",
      includeAddress: true,
      address1: "1 Dock Road",
      address2: "",
      includeEmail: false,
      email: "ada@example.com",
      includePhone: true,
      phone: "555 0100",
    });
    expect(lines(page, ".title-footer > .title-element")).toEqual(["1 Dock Road", "555 0100"]);
    expect(page.querySelector<HTMLElement>(".title-footer")!.style.right).toBe("var(--page-margin-right)");
  });

  it("draws nothing when the title page is hidden", () => {
    expect(show({ showTitlePage: false }).innerHTML).toBe("");
  });
});
