// The title page above the first page. It is not part of the document: its
// fields are edited in the settings, but its text can be selected.
import type { CSSProperties, JSX } from "react";
import type { TitlePage } from "../records/script-settings";
import { useSettings } from "../screens/settings-context";

export interface TitleLine {
  key: string;
  text: string;
  style: CSSProperties;
}

/** The lines of the body of the title page, in order. */
export function titlePageLines(page: TitlePage): TitleLine[] {
  const lines: TitleLine[] = [
    {
      key: "title",
      text: page.title,
      style: {
        textTransform: "uppercase",
        fontWeight: page.boldTitle ? "bold" : undefined,
        textDecoration: page.underlineTitle ? "underline" : undefined,
        marginTop: "20em",
      },
    },
    { key: "by", text: page.byText, style: { marginTop: "2em" } },
    { key: "author", text: page.author, style: { marginTop: "1em" } },
  ];
  if (page.basedOn) {
    // The text, one space, then " by" when there is an author to follow.
    const by = page.basedAuthor !== "" ? " by" : "";
    lines.push({ key: "basedText", text: `${page.basedText} ${by}`, style: { marginTop: "3em" } });
    lines.push({ key: "basedAuthor", text: page.basedAuthor, style: { marginTop: "1em" } });
  }
  return lines;
}

/** The contact lines of the footer, in order. */
export function titleFooterLines(page: TitlePage): string[] {
  const lines: string[] = [];
  if (page.includeAddress) {
    if (page.address1 !== "") lines.push(page.address1);
    if (page.address2 !== "") lines.push(page.address2);
  }
  if (page.includeEmail && page.email !== "") lines.push(page.email);
  if (page.includePhone && page.phone !== "") lines.push(page.phone);
  return lines;
}

function footerStyle(align: string): CSSProperties {
  if (align === "right") return { textAlign: "right", right: "var(--page-margin-right)" };
  return { textAlign: "left", left: "var(--page-margin-left)" };
}

export function TitlePageView(): JSX.Element | null {
  const { s } = useSettings();
  const page = s.titlePage;
  if (!page || page.showTitlePage !== true) return null;
  return (
    <div className="page title-page">
      {titlePageLines(page).map((line) => (
        <div key={line.key} className="title-element" style={line.style}>
          {line.text}
        </div>
      ))}
      <div className="title-footer" style={footerStyle(page.footerAlign)}>
        {titleFooterLines(page).map((line, index) => (
          <div key={index} className="title-element">
            {line}
          </div>
        ))}
      </div>
    </div>
  );
}
