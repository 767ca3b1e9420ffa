// The row of buttons at the top of the right panel.
import IconArrowBackUp from "@tabler/icons-react/icons/IconArrowBackUp";
import IconArrowForwardUp from "@tabler/icons-react/icons/IconArrowForwardUp";
import IconCloud from "@tabler/icons-react/icons/IconCloud";
import IconCloudOff from "@tabler/icons-react/icons/IconCloudOff";
import IconDeviceFloppy from "@tabler/icons-react/icons/IconDeviceFloppy";
import IconLoader2 from "@tabler/icons-react/icons/IconLoader2";
import IconSettings from "@tabler/icons-react/icons/IconSettings";
import IconUser from "@tabler/icons-react/icons/IconUser";
import { mergeRegister } from "@lexical/utils";
import { CAN_REDO_COMMAND, CAN_UNDO_COMMAND, COMMAND_PRIORITY_LOW, REDO_COMMAND, UNDO_COMMAND, type LexicalEditor } from "lexical";
import { useEffect, useRef, useState, type JSX, type MouseEvent } from "react";
import { pingService } from "../../cloud/endpoints";
import { SAVE_SCREENPLAY } from "../../editor/commands";
import { followOpening, hasUnsavedChanges, saveScreenplay } from "../../editor/save";
import { setCloseSave } from "../app/close";
import { useSettings } from "../settings-context";
import { saveAndLeave } from "./profile-save";

export interface ButtonsWidgetProps {
  editor: LexicalEditor;
  onSettingsStateChange: (shown: boolean) => void;
}

// Buttons keep the editor's caret where it was.
const keepFocus = (event: MouseEvent) => event.preventDefault();

export function ButtonsWidget({ editor, onSettingsStateChange }: ButtonsWidgetProps): JSX.Element {
  const { s, gs, updateS, updateGS, connectionStatus, setConnectionStatus } = useSettings();
  const [canUndo, setCanUndo] = useState(false);
  const [canRedo, setCanRedo] = useState(false);
  const [saving, setSaving] = useState(false);
  // A locked draft is read-only: there is nothing of the writer's to undo.
  const locked = s.locked === true;
  const connected = useRef(connectionStatus);
  connected.current = connectionStatus;

  useEffect(
    () =>
      mergeRegister(
        editor.registerCommand(CAN_UNDO_COMMAND, (can) => (setCanUndo(can), false), COMMAND_PRIORITY_LOW),
        editor.registerCommand(CAN_REDO_COMMAND, (can) => (setCanRedo(can), false), COMMAND_PRIORITY_LOW),
      ),
    [editor],
  );

  useEffect(() => {
    let mounted = true;
    pingService()
      .catch(() => ({ message: "" }))
      .then((answer) => {
        if (!mounted) return;
        const ok = answer.message === "Success!";
        if (ok !== connected.current) setConnectionStatus(ok);
      });
    return () => {
      mounted = false;
    };
    // Once, when the row is first shown.
  }, []);

  // The open script is saved before the window closes, when it has changes.
  const current = useRef(s);
  current.current = s;
  useEffect(() => {
    const stopFollowing = followOpening(editor);
    const unregister = setCloseSave(() =>
      hasUnsavedChanges(editor) ? saveScreenplay(editor, current.current, updateS) : Promise.resolve(true),
    );
    return () => {
      stopFollowing();
      unregister();
    };
  }, [editor, updateS]);

  const leave = () => {
    if (saving) return;
    setSaving(true);
    // A failed save keeps the editor open: the button comes back with the notice.
    void saveAndLeave(editor, { s, gs, updateS, updateGS }).then((left) => {
      if (!left) setSaving(false);
    });
  };
  const cloudGood = gs.cloudSave === true && connectionStatus;

  return (
    <div className="buttons-widget">
      <button id="undo" type="button" disabled={!canUndo || locked} onMouseDown={keepFocus} onClick={() => editor.dispatchCommand(UNDO_COMMAND, undefined)}>
        <IconArrowBackUp size={20} />
      </button>
      <button id="redo" type="button" disabled={!canRedo || locked} onMouseDown={keepFocus} onClick={() => editor.dispatchCommand(REDO_COMMAND, undefined)}>
        <IconArrowForwardUp size={20} />
      </button>
      <button id="profile" type="button" onMouseDown={keepFocus} onClick={leave}>
        {saving ? <IconLoader2 size={24} className="spinner" /> : <IconUser size={24} />}
      </button>
      <button id="settings" type="button" onMouseDown={keepFocus} onClick={() => onSettingsStateChange(true)}>
        <IconSettings size={20} />
      </button>
      <button
        id="cloud"
        type="button"
        className={cloudGood ? "good" : "bad"}
        onMouseDown={keepFocus}
        onClick={() => {
          if (!cloudGood) onSettingsStateChange(true);
        }}
      >
        {cloudGood ? <IconCloud size={20} /> : <IconCloudOff size={20} />}
      </button>
      <button id="save" type="button" onMouseDown={keepFocus} onClick={() => editor.dispatchCommand(SAVE_SCREENPLAY, s)}>
        <IconDeviceFloppy size={20} />
      </button>
      <h6 id="savedMessage">SAVED!</h6>
    </div>
  );
}
