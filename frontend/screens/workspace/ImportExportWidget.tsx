// The "Import & Export" row: imports through the web view's file picker,
// exports through the host's save dialog.
import IconAlertCircle from "@tabler/icons-react/icons/IconAlertCircle";
import IconCircleCheck from "@tabler/icons-react/icons/IconCircleCheck";
import type { LexicalEditor } from "lexical";
import { useEffect, useRef, useState, type ChangeEvent, type JSX, type MouseEvent } from "react";
import { EXPORT_FAILED_TEXT, exportedText, onExportOutcome } from "../../formats/export-outcome";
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
import { returnToEditor } from "./return-to-editor";

interface RowMessage {
  text: string;
  failure: boolean;
}

const NO_MESSAGE: RowMessage = { text: "", failure: false };

// The buttons leave the keyboard with the script: after a file dialog the
// writer types on where the caret was.
const keepFocus = (event: MouseEvent) => event.preventDefault();

const IMPORT_COMMANDS = { fountain: IMPORT_FOUNTAIN, tsln: IMPORT_TSLN, fdx: IMPORT_FDX } as const;

export function ImportExportWidget({ editor }: { editor: LexicalEditor }): JSX.Element {
  const { s, updateS } = useSettings();
  // A locked draft is read-only: it takes no import.
  const locked = s.locked === true;
  const [message, setRowMessage] = useState<RowMessage>(NO_MESSAGE);
  const setMessage = (text: string) => setRowMessage({ text, failure: text !== "" });
  const input = useRef<HTMLInputElement>(null);
  const kind = useRef<ImportKind>("fountain");

  useEffect(
    () =>
      onExportOutcome((outcome) => {
        if (outcome.kind === "failed") setRowMessage({ text: EXPORT_FAILED_TEXT, failure: true });
        else if (outcome.kind === "written") setRowMessage({ text: exportedText(outcome.path), failure: false });
        // The save dialog has closed.
        returnToEditor(editor);
      }),
    [editor],
  );

  useEffect(() => {
    // A file dialog closed without a file: the keyboard goes back all the same.
    const picker = input.current;
    const back = () => returnToEditor(editor);
    picker?.addEventListener("cancel", back);
    return () => picker?.removeEventListener("cancel", back);
  }, [editor]);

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
    returnToEditor(editor);
  };

  const settings = s as ScriptSettings;
  return (
    <div className="import-export">
      {message.text !== "" && (
        <h6 className={message.failure ? "failure" : "note"} role={message.failure ? "alert" : "status"}>
          {message.failure ? <IconAlertCircle size={20} /> : <IconCircleCheck size={20} />}
          <span>{message.text}</span>
        </h6>
      )}
      <ul id="imports">
        <strong>Import Content</strong>
        <input id="file_input" type="file" hidden ref={input} onChange={onPicked} />
        <button type="button" disabled={locked} onMouseDown={keepFocus} onClick={() => pick("fountain")}>
          .FOUNTAIN/.TXT
        </button>
        <button type="button" disabled={locked} onMouseDown={keepFocus} onClick={() => pick("tsln")}>
          .TSLN
        </button>
        <button type="button" disabled={locked} onMouseDown={keepFocus} onClick={() => pick("fdx")}>
          .FDX
        </button>
      </ul>
      <ul id="exports">
        <strong>Export Document</strong>
        <button type="button" onMouseDown={keepFocus} onClick={() => editor.dispatchCommand(EXPORT_PDF, settings)}>
          .PDF
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => editor.dispatchCommand(EXPORT_FOUNTAIN, settings)}>
          .FOUNTAIN
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => editor.dispatchCommand(EXPORT_TSLN, settings)}>
          .TSLN
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => editor.dispatchCommand(EXPORT_FDX, settings)}>
          .FDX
        </button>
      </ul>
    </div>
  );
}
