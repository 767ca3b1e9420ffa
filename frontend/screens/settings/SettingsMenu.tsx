// The editor's full-screen settings. The title page and document sections
// edit a working copy that is applied, stored and uploaded when the menu
// closes; theme and cloud choices change the user record at once.
import IconFileText from "@tabler/icons-react/icons/IconFileText";
import IconLayout from "@tabler/icons-react/icons/IconLayout";
import type { LexicalEditor } from "lexical";
import { useEffect, useRef, useState, type JSX } from "react";
import { deepCopy } from "../../records/deep";
import type { ScreenplayElementName } from "../../records/element-name";
import { newScriptSettings, type ScriptSettings, type TitlePage } from "../../records/script-settings";
import { logFailure } from "../../storage/log";
import { isScriptSettings } from "../../storage/session";
import { useSettings } from "../settings-context";
import { InchInput } from "../ui/InchInput";
import { SpellingCheckbox } from "../../spelling/SpellingCheckbox";
import {
  applyDocumentSettings,
  MARGIN_ELEMENTS,
  resetElementMargins,
  resetPageMargins,
  setElementMargin,
  setPageField,
  setSettingsField,
  setTitlePageField,
  type MarginSide,
  type PageChange,
  type PageMargin,
} from "./document-settings";
import { SettingsFrame, SettingsSection } from "./SettingsFrame";
import { AccountSection, CloudSaveSection, ThemeSection, useUserSettings } from "./UserSections";
import { lastCloudSaveLine } from "./user-settings";

export const FADE_OUT_DELAY_MS = 500;

/** Said in the sections that would change a locked draft. */
export const LOCKED_DRAFT_NOTE = "This draft is locked, so its title page and page settings cannot be changed. Start a new draft from the library to change them.";
export const REMOVAL_DELAY_MS = 1500;

export interface SettingsMenuProps {
  /** The workspace's editor; the menu itself changes the document only through the settings. */
  editor?: LexicalEditor;
  onSettingsStateChange: (shown: boolean) => void;
}

const ZOOM_OPTIONS = [
  { zoom: 87.5, id: "875zoom" },
  { zoom: 100, id: "100zoom" },
  { zoom: 120, id: "120zoon" },
] as const;

type Edit = (settings: ScriptSettings) => ScriptSettings;

export function SettingsMenu({ onSettingsStateChange }: SettingsMenuProps): JSX.Element {
  const { s, gs, updateS } = useSettings();
  const [working, setWorking] = useState<ScriptSettings>(() => (isScriptSettings(s) ? deepCopy(s) : newScriptSettings()));
  const [marginElement, setMarginElement] = useState<ScreenplayElementName>("scene");
  const [visible, setVisible] = useState(false);
  const [closing, setClosing] = useState(false);
  // Two presses can land before the spinner shows: the guard must not wait for a render.
  const closingRef = useRef(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => {
    setVisible(true);
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  // A locked draft is read-only: its sections are shown, not changed.
  const lockedNote = working.locked === true ? LOCKED_DRAFT_NOTE : undefined;
  const edit = (change: Edit) => {
    if (lockedNote === undefined) setWorking((current) => change(current));
  };

  const user = useUserSettings((before) => applyDocumentSettings(working, before, updateS));

  const closeSettingsMenu = async () => {
    if (closingRef.current) return;
    closingRef.current = true;
    setClosing(true);
    try {
      await applyDocumentSettings(working, gs, updateS);
    } catch (error) {
      // Nothing was applied: the menu stays open so the writer can try again.
      logFailure("Failed to store the settings:", error);
      closingRef.current = false;
      setClosing(false);
      return;
    }
    timers.current.push(setTimeout(() => setVisible(false), FADE_OUT_DELAY_MS));
    timers.current.push(setTimeout(() => onSettingsStateChange(false), REMOVAL_DELAY_MS));
  };

  return (
    <SettingsFrame visible={visible} closing={closing} onClose={() => void closeSettingsMenu()}>
      <TitlePageSection titlePage={working.titlePage} edit={edit} lockedNote={lockedNote} />
      <DocumentSection working={working} marginElement={marginElement} setMarginElement={setMarginElement} edit={edit} lockedNote={lockedNote} />
      <ThemeSection />
      <CloudSaveSection user={user} lastCloudSave={lastCloudSaveLine(working.titlePage.title, working.lastCloudSave)} />
      <AccountSection user={user} />
    </SettingsFrame>
  );
}

type TextField = "title" | "author" | "basedText" | "basedAuthor" | "address1" | "address2" | "email" | "phone";
type CheckField = "boldTitle" | "underlineTitle" | "basedOn" | "includeAddress" | "includeEmail" | "includePhone" | "showTitlePage";

function TitlePageSection({ titlePage, edit, lockedNote }: { titlePage: TitlePage; edit: (change: Edit) => void; lockedNote?: string }): JSX.Element {
  const set = (field: keyof TitlePage, value: TitlePage[keyof TitlePage]) => edit((w) => setTitlePageField(w, field, value));

  const text = (field: TextField, options: { label?: string; placeholder?: string; newLine?: boolean } = {}) => (
    <>
      {options.label && (
        <label htmlFor={field} className={options.newLine ? "textLabel new-line" : "textLabel"}>
          {options.label}
        </label>
      )}
      <input
        type="text"
        id={field}
        name={field}
        autoComplete="off"
        className={options.newLine ? "new-line" : undefined}
        placeholder={options.placeholder}
        value={titlePage[field] ?? ""}
        onChange={(event) => set(field, event.target.value)}
      />
    </>
  );

  const check = (field: CheckField, caption: string, className?: string) => (
    <>
      <input type="checkbox" id={field} name={field} checked={titlePage[field]} onChange={(event) => set(field, event.target.checked)} />
      <label htmlFor={field} className={className}>
        {caption}
      </label>
    </>
  );

  const radio = (name: "byText" | "footerAlign", id: string, value: string, caption: string, className?: string) => (
    <>
      <input type="radio" id={id} name={name} value={value} checked={titlePage[name] === value} onChange={() => set(name, value)} />
      <label htmlFor={id} className={className}>
        {caption}
      </label>
    </>
  );

  return (
    <SettingsSection icon={IconFileText} name="Title Page" lockedNote={lockedNote}>
      <h3>General</h3>
      {text("title", { label: "Script title", newLine: true })}
      {check("boldTitle", "Bold title")}
      {check("underlineTitle", "Underline title")}
      {radio("byText", "by", "By", "By", "new-line")}
      {radio("byText", "by2", "by", "by")}
      {radio("byText", "writtenBy", "Written by", "Written by")}
      {radio("byText", "screenplayBy", "Screenplay by", "Screenplay by")}
      {text("author", { label: "Script author(s)", newLine: true })}
      {check("basedOn", "Based on existing work", "new-line")}
      {titlePage.basedOn && (
        <>
          {text("basedText", { label: "Acknowledgement", placeholder: "Based on...", newLine: true })}
          {text("basedAuthor", { label: "by", placeholder: "Creator Name", newLine: true })}
        </>
      )}
      <h3>Footer Contact Info</h3>
      {check("includeAddress", "Include address", "new-line include")}
      {titlePage.includeAddress && (
        <>
          {text("address1", { placeholder: "Address Line 1" })}
          {text("address2", { placeholder: "Address Line 2" })}
        </>
      )}
      {check("includeEmail", "Include email", "new-line include")}
      {titlePage.includeEmail && text("email", { placeholder: "Email address" })}
      {check("includePhone", "Include phone", "new-line include")}
      {titlePage.includePhone && text("phone", { placeholder: "Phone number" })}
      <label id="footerAlign" className="new-line">
        Align contact info:
      </label>
      {radio("footerAlign", "alignLeft", "left", "Left")}
      {radio("footerAlign", "alignRight", "right", "Right")}
      {check("showTitlePage", "Show title page", "new-line")}
    </SettingsSection>
  );
}

function DocumentSection({
  working,
  marginElement,
  setMarginElement,
  edit,
  lockedNote,
}: {
  working: ScriptSettings;
  marginElement: ScreenplayElementName;
  setMarginElement: (element: ScreenplayElementName) => void;
  edit: (change: Edit) => void;
  lockedNote?: string;
}): JSX.Element {
  const page = (change: PageChange) => edit((w) => setPageField(w, change));
  const element = working.elements[marginElement];

  const number = (id: string, name: string, label: string, value: number, onCommit: (typed: string) => void) => (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <InchInput id={id} name={name} value={value} onCommit={onCommit} />
    </div>
  );
  const elementMargin = (id: string, side: MarginSide, label: string) =>
    number(id, side, label, element[side], (typed) => edit((w) => setElementMargin(w, marginElement, side, typed)));
  const pageMargin = (id: string, field: PageMargin, label: string) =>
    number(id, field, label, working.pages[field], (typed) => page({ kind: "margin", field, typed }));

  return (
    <SettingsSection icon={IconLayout} name="Document" contentId="marginSettings" lockedNote={lockedNote}>
      <h3>Element Margins</h3>
      <div className="field">
        <label htmlFor="elementMargins">Element</label>
        <select
          id="elementMargins"
          name="elementMargins"
          value={marginElement}
          onChange={(event) => setMarginElement(event.target.value as ScreenplayElementName)}
        >
          {MARGIN_ELEMENTS.map((option) => (
            <option key={option.value} value={option.value}>
              {option.caption}
            </option>
          ))}
        </select>
      </div>
      {elementMargin("leftElMargin", "marginLeft", "Left margin*")}
      {elementMargin("rightElMargin", "marginRight", "Right margin*")}
      <button type="button" className="defaultBtn" onClick={() => edit((w) => resetElementMargins(w, marginElement))}>
        Default
      </button>
      <h6 className="note">*in addition to page margins</h6>
      <h3 id="pageMarginHeader">Page Margins</h3>
      {pageMargin("topPageMargin", "marginTop", "Top margin")}
      {pageMargin("bottomPageMargin", "marginBottom", "Bottom margin")}
      {pageMargin("leftPageMargin", "marginLeft", "Left margin")}
      {pageMargin("rightPageMargin", "marginRight", "Right margin")}
      <button type="button" className="defaultBtn" onClick={() => edit(resetPageMargins)}>
        Default
      </button>
      <h3>Page Size</h3>
      <input
        type="radio"
        id="letterRadio"
        name="size"
        value="letter"
        checked={working.pages.size === "letter"}
        onChange={() => page({ kind: "size", size: "letter" })}
      />
      <label htmlFor="letterRadio" className="letterCaption">
        US Letter (8.5 x 11.0)
      </label>
      <input type="radio" id="a4Radio" name="size" value="a4" checked={working.pages.size === "a4"} onChange={() => page({ kind: "size", size: "a4" })} />
      <label htmlFor="a4Radio">A4 (8.3 x 11.7)</label>
      <h6 className="note">All units in inches</h6>
      <h3>Page Zoom</h3>
      {ZOOM_OPTIONS.map(({ zoom, id }) => (
          <span key={id}>
            <input
              type="radio"
              id={id}
              name="pageZoom"
              value={zoom}
              checked={Number(working.pages.zoom) === zoom}
              onChange={() => page({ kind: "zoom", zoom })}
            />
            <label htmlFor={id} className="zoomCaption">
              {zoom}%
            </label>
          </span>
      ))}
      <h3>Other</h3>
      <input
        type="checkbox"
        id="showSceneNumbers"
        name="showSceneNumbers"
        checked={working.showSceneNumbers}
        onChange={(event) => {
          const checked = event.target.checked;
          edit((w) => setSettingsField(w, "showSceneNumbers", checked));
        }}
      />
      <label htmlFor="showSceneNumbers">Show scene numbers</label>
      <SpellingCheckbox />
    </SettingsSection>
  );
}
