// The "Import & Export" row: imports through the web view's file picker,
// exports through the host's save dialog.
import IconAlertCircle from "@tabler/icons-react/icons/IconAlertCircle";
import type { LexicalEditor } from "lexical";
import { useRef, useState, type ChangeEvent, type JSX } from "react";
import { EXPORT_FOUNTAIN, EXPORT_PDF, EXPORT_TSLN, IMPORT_FOUNTAIN, IMPORT_TSLN } from "../../formats/import-export-commands";
import { filledTitlePage } from "../../formats/fountain-title-page";
import { isScriptSettings } from "../../storage/session";
import type { ScriptSettings, TitlePage } from "../../records/script-settings";
import { useSettings } from "../settings-context";
import { IMPORT_CHOICES, findInsertionKey, passesNameTest, type ImportKind } from "./import-export";

export function ImportExportWidget({ editor }: { editor: LexicalEditor }): JSX.Element {
  const { s, updateS } = useSettings();
  // A locked draft is read-only: it takes no import.
  const locked = s.locked === true;
  const [message, setMessage] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const kind = useRef<ImportKind>("fountain");

  const pick = (next: ImportKind) => {
    if (!input.current || locked) return;
    kind.current = next;
    input.current.accept = IMPORT_CHOICES[next].accept;
    input.current.click();
  };

  // A script whose title page is still the blank one takes the file's.
  const fillTitlePage = (fields: Partial<TitlePage>) =>
    updateS((current) => {
      const filled = isScriptSettings(current) ? filledTitlePage(current.titlePage, fields) : null;
      return filled === null || !isScriptSettings(current) ? current : { ...current, titlePage: filled };
    });

  const onPicked = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (file) {
      const insertionKey = findInsertionKey(editor) ?? "";
      if (passesNameTest(kind.current, file.name)) {
        setMessage("");
        // A file that is refused, or an import that stops, says why here.
        editor.dispatchCommand(kind.current === "fountain" ? IMPORT_FOUNTAIN : IMPORT_TSLN, { file, insertionKey, report: setMessage, titlePage: fillTitlePage });
      } else {
        setMessage(IMPORT_CHOICES[kind.current].refusal);
      }
    }
    // So that the same file can be picked again.
    event.target.value = "";
  };

  const settings = s as ScriptSettings;
  return (
    <div className="import-export">
      {message !== "" && (
        <h6>
          <IconAlertCircle size={20} />
          <span>{message}</span>
        </h6>
      )}
      <ul id="imports">
        <strong>Import Content</strong>
        <input id="file_input" type="file" hidden ref={input} onChange={onPicked} />
        <button type="button" disabled={locked} onClick={() => pick("fountain")}>
          .FOUNTAIN/.TXT
        </button>
        <button type="button" disabled={locked} onClick={() => pick("tsln")}>
          .TSLN
        </button>
      </ul>
      <ul id="exports">
        <strong>Export Document</strong>
        <button type="button" onClick={() => editor.dispatchCommand(EXPORT_PDF, settings)}>
          .PDF
        </button>
        <button type="button" onClick={() => editor.dispatchCommand(EXPORT_FOUNTAIN, settings)}>
          .FOUNTAIN
        </button>
        <button type="button" onClick={() => editor.dispatchCommand(EXPORT_TSLN, settings)}>
          .TSLN
        </button>
      </ul>
    </div>
  );
}
