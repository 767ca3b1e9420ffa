// The card of one folder: opens it, takes dropped screenplays, renames and deletes it.
import { IconCheck, IconPencil, IconTrash } from "@tabler/icons-react";
import { memo, useState, type JSX, type MouseEvent } from "react";
import { renameFolder, sortByName } from "../../library/folders";
import type { FolderListItem } from "../../library/types";
import { logFailure } from "../../storage/log";
import { useDropTarget } from "./drop-target";
import { countOf, sameShownProps } from "./library-view";

export const FOLDER_NAME_LIMIT = 60;

export interface FolderCardProps {
  folderId: string;
  name: string;
  screenplayCount: number;
  onClick: () => void;
  setFolderList: (folders: FolderListItem[]) => void;
  onDrop: (baseId: string, folderId: string) => void;
  onDelete: () => void;
}

const inside = (action: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  action();
};

function Card(props: FolderCardProps): JSX.Element {
  const { folderId, name, screenplayCount, onClick, setFolderList, onDrop, onDelete } = props;
  const [renaming, setRenaming] = useState(false);
  const [editedName, setEditedName] = useState(name);
  const drop = useDropTarget((baseId) => onDrop(baseId, folderId));

  const rename = () => {
    setRenaming(false);
    renameFolder(folderId, editedName.slice(0, FOLDER_NAME_LIMIT)).then(
      (folders) => setFolderList(sortByName(folders)),
      (error) => logFailure("Error renaming folder:", error),
    );
  };

  return (
    <div
      className={`folder-card${drop.draggedOver ? " draggedOver" : ""}`}
      onClick={() => !renaming && onClick()}
      {...drop.handlers}
    >
      {renaming ? (
        <p className="title">
          <input
            type="text"
            autoComplete="off"
            value={editedName}
            autoFocus
            onClick={(event) => event.stopPropagation()}
            onChange={(event) => setEditedName(event.target.value)}
            onKeyDown={(event) => event.key === "Enter" && rename()}
          />
          <IconCheck className="editFolder" size={14} onClick={inside(rename)} />
        </p>
      ) : (
        <p className="title">
          {name}{" "}
          <IconPencil
            className="editFolder"
            size={14}
            onClick={inside(() => {
              setEditedName(name);
              setRenaming(true);
            })}
          />
        </p>
      )}
      <IconTrash className="trashFolder" size={14} onClick={inside(onDelete)} />
      <p className="revision">{countOf(screenplayCount, "screenplay")}</p>
    </div>
  );
}

export const FolderCard = memo(Card, sameShownProps);
