// The script's characters: add, rename, describe and delete them, colour
// their lines and step through their cues.
import IconArrowBarUp from "@tabler/icons-react/icons/IconArrowBarUp";
import IconBook from "@tabler/icons-react/icons/IconBook";
import IconCheck from "@tabler/icons-react/icons/IconCheck";
import IconChevronDown from "@tabler/icons-react/icons/IconChevronDown";
import IconChevronUp from "@tabler/icons-react/icons/IconChevronUp";
import IconPlayerSkipBack from "@tabler/icons-react/icons/IconPlayerSkipBack";
import IconPlayerSkipForward from "@tabler/icons-react/icons/IconPlayerSkipForward";
import IconTrash from "@tabler/icons-react/icons/IconTrash";
import IconTypography from "@tabler/icons-react/icons/IconTypography";
import IconUser from "@tabler/icons-react/icons/IconUser";
import IconX from "@tabler/icons-react/icons/IconX";
import { useCallback, useEffect, useRef, useState, type JSX } from "react";
import { RENAME_CHARACTER } from "../../editor/commands";
import { addCharacter, deleteCharacter, editCharacter, listCharacters } from "../../library/characters";
import { findCharacterOccurrence, highlightCharacterLines, HIGHLIGHT_COLORS } from "./character-lines";
import { characterRows, characterRowText, NEW_CHARACTER_ID, type CharacterRow } from "./character-rows";
import { ICON, MiniButton } from "./MiniButton";
import type { CharactersWidgetProps } from "../workspace/widget-props";
import "./side-widgets.css";

type RowState = "default" | "update" | "delete";

interface Expansion {
  id: string | null;
  state: RowState;
  highlight: boolean;
}

export function CharactersWidget({ editor, characterList, locked }: CharactersWidgetProps): JSX.Element {
  const [rows, setRows] = useState<CharacterRow[]>(() => characterRows(characterList, locked));
  const [expansion, setExpansion] = useState<Expansion>({ id: null, state: "default", highlight: false });
  const nameRef = useRef<HTMLInputElement>(null);
  const bioRef = useRef<HTMLTextAreaElement>(null);
  const listRef = useRef<HTMLOListElement>(null);
  const mounted = useRef(true);

  useEffect(() => setRows(characterRows(characterList, locked)), [characterList, locked]);

  const reload = useCallback(async () => {
    const list = await listCharacters();
    if (mounted.current) setRows(characterRows(list, locked));
  }, [locked]);

  useEffect(() => {
    mounted.current = true;
    void reload();
    return () => {
      mounted.current = false;
    };
  }, [reload]);

  // An expanded row shows all of itself, its buttons included: the list
  // scrolls it up into view (the row grows to hold it, see the style sheet).
  useEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>(":scope > li.active");
    const box = row?.closest<HTMLElement>(".widget-content");
    if (!row || !box) return;
    const below = row.getBoundingClientRect().bottom - box.getBoundingClientRect().bottom;
    const above = row.getBoundingClientRect().top - box.getBoundingClientRect().top;
    if (below > 0) box.scrollTop += Math.min(below, above);
  }, [expansion.id, expansion.highlight, expansion.state]);

  const setState = (state: RowState) => setExpansion((current) => ({ ...current, state }));

  const confirmUpdate = async (row: CharacterRow) => {
    const typed = nameRef.current?.value ?? row.name;
    const bio = bioRef.current?.value ?? row.bio;
    if (row.id === NEW_CHARACTER_ID) {
      await reload();
      setState("default");
      if (typed !== "") {
        await addCharacter(typed, bio);
        await reload();
        setExpansion((current) => ({ ...current, id: null }));
      }
      return;
    }
    const oldName = await editCharacter(row.id, typed.trim(), bio.trim());
    // A blank name keeps the character's name, and so the cues.
    if (typed.trim() !== "" && oldName) editor.dispatchCommand(RENAME_CHARACTER, { old_name: oldName, name: typed });
    await reload();
    setState("default");
  };

  const confirmDelete = async (row: CharacterRow) => {
    await deleteCharacter(row.id);
    await reload();
    setState("default");
  };

  const stateButtons = (row: CharacterRow, state: RowState): JSX.Element[] => {
    const isNew = row.id === NEW_CHARACTER_ID;
    const edit = (
      <MiniButton key="edit" label="Edit" onClick={() => setState("update")}>
        <IconArrowBarUp {...ICON} />
      </MiniButton>
    );
    const remove = (
      <MiniButton key="delete" label="Delete" onClick={() => setState("delete")}>
        <IconTrash {...ICON} />
      </MiniButton>
    );
    const cancel = (
      <MiniButton key="cancel" label="Cancel" onClick={() => setState("default")}>
        <IconX {...ICON} />
      </MiniButton>
    );
    const confirm = (action: () => Promise<void>) => (
      <MiniButton key="confirm" label="Confirm" onClick={() => void action()}>
        <IconCheck {...ICON} />
      </MiniButton>
    );
    if (state === "update") return isNew ? [confirm(() => confirmUpdate(row)), cancel] : [confirm(() => confirmUpdate(row)), cancel, remove];
    if (state === "delete") return [edit, confirm(() => confirmDelete(row)), cancel];
    return isNew ? [edit] : [edit, remove];
  };

  const details = (row: CharacterRow): JSX.Element => {
    const isNew = row.id === NEW_CHARACTER_ID;
    return (
      <div className="character-details" onClick={(event) => event.stopPropagation()}>
        <IconUser {...ICON} />
        <span> Name:</span>
        <input type="text" defaultValue={row.name} ref={nameRef} />
        {!isNew && (
          <>
            <IconTypography {...ICON} />
            <span> Highlight Lines:</span>
            <div className="highlightColors">
              {expansion.highlight ? (
                HIGHLIGHT_COLORS.map((color) => (
                  <button key={color} type="button" className={color} aria-label={color} onClick={() => highlightCharacterLines(editor, color, row.name)} />
                ))
              ) : (
                <button type="button" className="withBorder" onClick={() => setExpansion((current) => ({ ...current, highlight: true }))}>
                  Choose Color
                </button>
              )}
              <button type="button" className="withBorder" onClick={() => highlightCharacterLines(editor, null, row.name)}>
                Clear
              </button>
            </div>
          </>
        )}
        <IconBook {...ICON} />
        <span> About:</span>
        <textarea
          className="simple-scroll"
          defaultValue={row.bio}
          ref={bioRef}
          onBlur={(event) => {
            // The add row has no entry to describe yet.
            const bio = event.currentTarget.value.trim();
            if (!isNew) void editCharacter(row.id, "", bio);
          }}
        />
        <div className="character-buttons">
          {!locked && stateButtons(row, expansion.state)}
          <div className="occurrence-buttons">
            <MiniButton label="Next" onClick={() => findCharacterOccurrence(editor, row.name, "next")}>
              <IconPlayerSkipForward {...ICON} />
            </MiniButton>
            <MiniButton label="Previous" onClick={() => findCharacterOccurrence(editor, row.name, "prev")}>
              <IconPlayerSkipBack {...ICON} />
            </MiniButton>
          </div>
        </div>
      </div>
    );
  };

  return (
    <ol id="characters" ref={listRef}>
      {rows.map((row) => {
        const expanded = row.id === expansion.id;
        const classes = [expanded ? "active" : "", row.id === NEW_CHARACTER_ID ? "new" : ""].filter(Boolean).join(" ");
        return (
          <li key={row.id} className={classes || undefined} onClick={() => findCharacterOccurrence(editor, row.name, "next")}>
            <span className="character-name">{characterRowText(row)}</span>
            <div
              className="dropdownBtn"
              role="button"
              aria-label={expanded ? "Collapse" : "Expand"}
              onClick={(event) => {
                event.stopPropagation();
                setExpansion(expanded ? { ...expansion, id: null } : { id: row.id, state: "default", highlight: false });
              }}
            >
              {expanded ? <IconChevronUp {...ICON} /> : <IconChevronDown {...ICON} />}
            </div>
            {expanded && details(row)}
          </li>
        );
      })}
    </ol>
  );
}
