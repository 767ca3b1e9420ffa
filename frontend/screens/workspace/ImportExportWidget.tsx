// The "Import & Export" row: imports through the web view's file picker,
// exports through the host's save dialog.
import IconAlertCircle from "@tabler/icons-react/icons/IconAlertCircle";
import type { LexicalEditor } from "lexical";
import { useRef, useState, type ChangeEvent, type JSX } from "react";
import {
  EXPORT_FDX,
  EXPORT_FOUNTAIN,
  EXPORT_PDF,
  EXPORT_TSLN,
  IMPORT_FDX,
  IMPORT_FOUNTAIN,
  IMPORT_TSLN,
  type ImportPayload,
} from "../../formats/import-export-commands";
import { withImportedTitlePage, type ScriptSettings, type TitlePage } from "../../records/script-settings";
import { useSettings, type OpenScriptSettings } from "../settings-context";
import { IMPORT_CHOICES, findInsertionKey, passesNameTest, type ImportKind } from "./import-export";

const IMPORT_COMMANDS = { fountain: IMPORT_FOUNTAIN, tsln: IMPORT_TSLN, fdx: IMPORT_FDX } as const;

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

  // A script whose title page is still blank takes the file's own.
  const takeTitlePage = (page: Partial<TitlePage>) =>
    updateS((current) => ("titlePage" in current ? withImportedTitlePage(current as ScriptSettings, page) : current) as OpenScriptSettings);

  const onPicked = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (file) {
      const insertionKey = findInsertionKey(editor) ?? "";
      if (passesNameTest(kind.current, file.name)) {
        setMessage("");
        // A file that is refused, or an import that stops, says why here.
        const payload: ImportPayload = { file, insertionKey, report: setMessage, titlePage: takeTitlePage };
        editor.dispatchCommand(IMPORT_COMMANDS[kind.current], payload);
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
        <button type="button" disabled={locked} onClick={() => pick("fdx")}>
          .FDX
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
        <button type="button" onClick={() => editor.dispatchCommand(EXPORT_FDX, settings)}>
          .FDX
        </button>
      </ul>
    </div>
  );
}
