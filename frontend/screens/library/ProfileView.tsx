// The library screen: screenplays and folders on the left, the selected
// screenplay with its drafts and actions on the right.
import {
  IconArrowBack,
  IconCheck,
  IconCircleCheck,
  IconCirclePlus,
  IconCircleX,
  IconCloudCheck,
  IconCloudX,
  IconLock,
  IconMenu2,
  IconPencil,
  IconPlus,
  IconTrash,
} from "@tabler/icons-react";
import { useEffect, useMemo, useRef, useState, type JSX, type ReactNode } from "react";
import { pingService } from "../../cloud/endpoints";
import { onKeptBoth, refreshBeforeOpening, syncAll, type KeptBoth } from "../../cloud/sync";
import { createFolder, deleteFolder, listFolders, sortByName } from "../../library/folders";
import {
  createDraft,
  createScreenplay,
  deleteDraft,
  deleteScreenplay,
  listScripts,
  moveScreenplay,
  openScript,
} from "../../library/scripts";
import type { FolderListItem, ScriptSummary } from "../../library/types";
import { exportPdfOnDemand } from "../../pdf/export-on-demand";
import type { UserRecord } from "../../records/user-record";
import { logFailure } from "../../storage/log";
import { isScriptSettings, loadScriptSettings, saveScriptSettings } from "../../storage/session";
import { useSettings } from "../settings-context";
import { formatShortDateTime } from "../ui/date-format";
import { Dropdown } from "../ui/Dropdown";
import { IconCloudSync } from "../ui/icons";
import { useMessageQueue } from "../ui/useMessageQueue";
import { EXPORT_FAILED_LINE, exportedText, onExportOutcome } from "../../formats/export-outcome";
import { FolderCard } from "./FolderCard";
import { ProfileSettingsPanel } from "../settings/ProfileSettingsPanel";
import { TitleCard } from "./TitleCard";
import { useDropTarget } from "./drop-target";
import { draftLabel, draftsOf, exitCardName, familiesOf, keptBothText, libraryCounts } from "./library-view";
import { pagesText } from "../ui/counts";
import "./library.css";

export const BY_LINE_CHOICES = ["by", "By", "Screenplay by", "Written by"] as const;
export const FADE_MS = 2000;
/** Cards drawn at first, and added each time the column is scrolled near their end. */
export const CARDS_AT_ONCE = 60;

interface Confirmation {
  heading: string;
  message: string;
  action: () => Promise<void>;
}

/** Runs a screen action; a failure is logged and leaves the screen as it was. */
function run(what: string, action: () => Promise<unknown>): void {
  action().catch((error) => logFailure(`Error ${what}:`, error));
}

function ActionButton({ icon, label, onClick }: { icon: ReactNode; label: string; onClick: () => void }): JSX.Element {
  return (
    <div className="btnContainer" onClick={onClick}>
      <div className="icon-circle">{icon}</div>
      <span>{label}</span>
    </div>
  );
}

export function ProfileView(): JSX.Element {
  const { s, updateS, gs, updateGS, connectionStatus, setConnectionStatus } = useSettings();
  // null until the first listing has arrived.
  const [scriptList, setScriptList] = useState<ScriptSummary[] | null>(null);
  const [folderList, setFolderList] = useState<FolderListItem[]>([]);
  const [shownBaseId, setShownBaseId] = useState("");
  const [shownFolderId, setShownFolderId] = useState("");
  const [shownFolderName, setShownFolderName] = useState("");
  const [pendingConfirmation, setPendingConfirmation] = useState<Confirmation | null>(null);
  const [editingInfo, setEditingInfo] = useState(false);
  const [fading, setFading] = useState(true);
  const [syncing, setSyncing] = useState(true);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [editTitle, setEditTitle] = useState("");
  const [editByText, setEditByText] = useState("");
  const [editAuthor, setEditAuthor] = useState("");
  const [editLogline, setEditLogline] = useState("");
  const [message, enqueue] = useMessageQueue();
  // A long synchronisation brings thousands of messages at once: they wait
  // here and join the queue one at a time, as it shows them.
  const backlog = useRef<string[]>([]);
  const [backlogStarted, setBacklogStarted] = useState(0);
  const tell = (text: string) => {
    if (!text) return;
    backlog.current.push(text);
    if (backlog.current.length === 1) setBacklogStarted((n) => n + 1);
  };
  useEffect(() => {
    const next = backlog.current.shift();
    if (next !== undefined) enqueue(next);
  }, [message, backlogStarted]);
  const [keptBoth, setKeptBoth] = useState<KeptBoth[]>([]);
  // Thousands of cards take seconds to draw: the first few hundred come at
  // once, the rest as the column scrolls towards them.
  const [cardsShown, setCardsShown] = useState(CARDS_AT_ONCE);
  const moreCards = useRef<HTMLDivElement>(null);

  // "Export PDF" of a draft row: a file that could not be written is told here.
  useEffect(
    () =>
      onExportOutcome((outcome) => {
        if (outcome.kind === "failed") enqueue(EXPORT_FAILED_LINE);
        else if (outcome.kind === "written") enqueue(exportedText(outcome.path));
      }),
    [enqueue],
  );

  // Operations run across awaits and act on the screen as it last rendered.
  const rendered = useRef({ gs, s, shownFolderId, scriptList });
  rendered.current = { gs, s, shownFolderId, scriptList };
  const listed = useRef(false);

  const withCurrent = (record: UserRecord, currentId: string): UserRecord => ({ ...record, currentId });

  async function selectDraft(scriptId: string, store = false): Promise<void> {
    setEditingInfo(false);
    const settings = await loadScriptSettings(scriptId);
    if (!isScriptSettings(settings)) return;
    const record = withCurrent(rendered.current.gs, scriptId);
    setShownBaseId(settings.baseId);
    updateS(settings);
    updateGS((current) => withCurrent(current, scriptId));
    setShownFolderId(settings.folderId);
    if (store) await saveScriptSettings(settings, record);
  }

  async function selectFamily(baseId: string): Promise<void> {
    const [latest] = draftsOf(rendered.current.scriptList ?? [], baseId);
    if (latest) await selectDraft(latest.id);
  }

  async function clearCurrentScript(): Promise<void> {
    updateS({});
    updateGS((current) => withCurrent(current, ""));
    // The store gives the record a fresh current id that names no script.
    await saveScriptSettings(null, withCurrent(rendered.current.gs, ""));
  }

  async function refreshScripts(): Promise<void> {
    setScriptList(await listScripts());
    const { currentId } = rendered.current.gs;
    if (currentId) await selectDraft(currentId);
  }

  async function selectFirstOrClear(list: ScriptSummary[]): Promise<void> {
    const [first] = familiesOf(list, rendered.current.shownFolderId);
    if (first) await selectDraft(first.id);
    else await clearCurrentScript();
  }

  async function openInEditor(scriptId: string): Promise<void> {
    setEditingInfo(false);
    // A slow service delays the opening a few seconds at most.
    await refreshBeforeOpening(scriptId);
    const settings = await loadScriptSettings(scriptId);
    // A draft without settings would be stored as an empty record.
    if (!isScriptSettings(settings)) return;
    const record: UserRecord = { ...withCurrent(rendered.current.gs, scriptId), appView: "editor" };
    await saveScriptSettings(settings, { ...record });
    updateS(settings);
    updateGS(record);
  }

  async function exportDraft(scriptId: string): Promise<void> {
    const document = await openScript(scriptId);
    // The draft's own settings: its title page and geometry belong to its document.
    const settings = await loadScriptSettings(scriptId);
    if (isScriptSettings(settings)) await exportPdfOnDemand(document, settings);
  }

  async function moveToFolder(baseId: string, folderId: string): Promise<void> {
    const list = await moveScreenplay(baseId, folderId);
    setScriptList(list);
    const [first] = familiesOf(list, rendered.current.shownFolderId);
    if (first) await selectDraft(first.id);
    else updateS({});
  }

  const exitCard = useDropTarget((baseId) => run("moving a screenplay", () => moveToFolder(baseId, "")));
  const exitCardDraggedOver = exitCard.draggedOver;

  // Opening: the listing and the selection, then the folders; the fade and
  // the ping beside them.
  useEffect(() => {
    run("opening the library", async () => {
      const list = await listScripts();
      setScriptList(list);
      listed.current = true;
      const { currentId } = rendered.current.gs;
      if (currentId) await selectDraft(currentId);
      else {
        const [first] = familiesOf(list, "");
        if (first) await selectDraft(first.id);
      }
      setFolderList(sortByName(await listFolders()));
    });
    const fade = setTimeout(() => setFading(false), FADE_MS);
    pingService().then(
      (answer) => setConnectionStatus(answer.message === "Success!"),
      () => setConnectionStatus(false),
    );
    return () => clearTimeout(fade);
    // Once per mount.
  }, []);

  // The folder rule: the shown folder decides the selection.
  useEffect(() => {
    if (!listed.current) return;
    const current = rendered.current;
    if (!isScriptSettings(current.s) || current.s.folderId !== shownFolderId) {
      run("selecting in the folder", () => selectFirstOrClear(current.scriptList ?? []));
    }
    const folder = folderList.find((f) => f.id === shownFolderId);
    if (folder) setShownFolderName(folder.name);
  }, [shownFolderId, folderList]);

  // Screenplays whose two texts were both kept are told once, also those
  // kept while the screen was away.
  useEffect(() => {
    onKeptBoth((kept) => setKeptBoth((shown) => [...shown, kept]));
    return () => onKeptBoth(null);
  }, []);

  // Synchronisation, whenever cloud saving or the connection changes. A
  // failed one waits for the next change.
  useEffect(() => {
    if (!(gs.cloudSave && connectionStatus)) {
      setSyncing(false);
      return;
    }
    setSyncing(true);
    syncAll(
      (text, list) => {
        if (list) setScriptList(list as ScriptSummary[]);
        tell(text);
      },
      (text, list) => {
        if (list) setFolderList(sortByName([...(list as FolderListItem[])]));
        tell(text);
      },
    )
      .then(
        (ok) => !ok && setConnectionStatus(false),
        (error) => {
          logFailure("Error synchronising:", error);
          setConnectionStatus(false);
        },
      )
      .finally(() => setSyncing(false));
  }, [gs.cloudSave, connectionStatus]);

  const confirm = (heading: string, message: string, action: () => Promise<void>) =>
    setPendingConfirmation({ heading, message, action });

  const selected = isScriptSettings(s) ? s : null;
  const list = scriptList ?? [];
  const atTop = shownFolderId === "";
  const families = useMemo(() => familiesOf(list, shownFolderId), [list, shownFolderId]);
  const counts = useMemo(() => libraryCounts(list), [list]);
  const drafts = draftsOf(list, shownBaseId);
  const shownFolders = atTop ? folderList.slice(0, cardsShown) : [];
  const shownFamilies = families.slice(0, Math.max(0, cardsShown - shownFolders.length));
  const cardsHidden = (atTop ? folderList.length : 0) + families.length > cardsShown;

  // Near the end of the drawn cards, the next ones. Watched afresh after
  // each addition, so a column that still shows the end keeps growing.
  useEffect(() => {
    const end = moreCards.current;
    if (!end) return;
    if (typeof IntersectionObserver === "undefined") {
      setCardsShown(Number.POSITIVE_INFINITY);
      return;
    }
    const watcher = new IntersectionObserver(
      (seen) => {
        if (seen.some((entry) => entry.isIntersecting)) setCardsShown((shown) => shown + CARDS_AT_ONCE);
      },
      { root: document.getElementById("left-container"), rootMargin: "1000px" },
    );
    watcher.observe(end);
    return () => watcher.disconnect();
  }, [cardsShown, cardsHidden]);

  const connected = gs.cloudSave && connectionStatus;
  const folderRoute = atTop ? null : <h6 id="folderRoute">{shownFolderName}/</h6>;

  const startEditing = () => {
    if (!selected) return;
    setEditTitle(selected.titlePage.title);
    setEditByText(selected.titlePage.byText);
    setEditAuthor(selected.titlePage.author);
    setEditLogline(selected.logline);
    setEditingInfo(true);
  };

  const saveEdits = async () => {
    setEditingInfo(false);
    if (!selected) return;
    const next = {
      ...selected,
      titlePage: { ...selected.titlePage, title: editTitle, byText: editByText, author: editAuthor },
      logline: editLogline,
    };
    updateS(next);
    await saveScriptSettings(next, { ...rendered.current.gs }, true);
    await refreshScripts();
  };

  const newDraft = async () => {
    const [id, next] = await createDraft(rendered.current.gs.currentId);
    setScriptList(next);
    if (id) await selectDraft(id, true);
  };

  const removeDraft = async () => {
    const baseId = rendered.current.s.baseId;
    const next = await deleteDraft(rendered.current.gs.currentId);
    setScriptList(next);
    const [remaining] = baseId ? draftsOf(next, baseId) : [];
    if (remaining) await selectDraft(remaining.id, true);
    else await clearCurrentScript();
  };

  const removeScreenplay = async () => {
    const next = await deleteScreenplay(rendered.current.gs.currentId);
    setScriptList(next);
    await selectFirstOrClear(next);
  };

  const removeFolder = async (folderId: string) => {
    setFolderList(sortByName(await deleteFolder(folderId)));
    await refreshScripts();
  };

  return (
    <div id="profileRoot">
      {pendingConfirmation && (
        <div id="backdrop">
          <div id="popup">
            <h4>{pendingConfirmation.heading}</h4>
            <p>{pendingConfirmation.message}</p>
            <button
              type="button"
              onClick={() => {
                run("running the confirmed action", pendingConfirmation.action);
                setPendingConfirmation(null);
              }}
            >
              <div className="big-icon-circle">
                <IconCircleCheck size={36} />
              </div>
            </button>
            <button type="button" onClick={() => setPendingConfirmation(null)}>
              <div className="big-icon-circle">
                <IconCircleX size={36} />
              </div>
            </button>
          </div>
        </div>
      )}
      {settingsOpen && <ProfileSettingsPanel onSettingsStateChange={setSettingsOpen} />}
      {keptBoth.length > 0 && (
        <div className="writer-notices">
          {keptBoth.map((kept, i) => (
            <div key={i} className="writer-notice kept-both-notice" role="alert">
              <p>{keptBothText(kept)}</p>
              <button type="button" onClick={() => setKeptBoth((shown) => shown.filter((other) => other !== kept))}>
                OK
              </button>
            </div>
          ))}
        </div>
      )}

      <div className="simple-scroll container" id="left-container">
        <div className={`title-card-container${fading ? " fade" : ""}`}>
          <div className="split-title-card">
            <div
              className="mini-title-card"
              onClick={() =>
                run("creating a screenplay", async () => {
                  const [id, next] = await createScreenplay(rendered.current.shownFolderId);
                  setScriptList(next);
                  await selectDraft(id);
                })
              }
            >
              <p className="title">New Screenplay</p>
              <IconCirclePlus />
            </div>
            {atTop ? (
              <div
                className="mini-title-card"
                onClick={() =>
                  run("creating a folder", async () => {
                    const [, folders] = await createFolder();
                    setFolderList(sortByName(folders));
                  })
                }
              >
                <p className="title">New Folder</p>
                <IconCirclePlus />
              </div>
            ) : (
              folderList.length > 0 && (
                <div
                  className={`mini-title-card${exitCardDraggedOver ? " draggedOver" : ""}`}
                  onClick={() => setShownFolderId("")}
                  {...exitCard.handlers}
                >
                  <p className="title">
                    <em>Exit {exitCardName(shownFolderName)}</em>
                  </p>
                  <IconArrowBack />
                </div>
              )
            )}
          </div>
          {shownFolders.map((folder) => (
              <FolderCard
                key={folder.id}
                folderId={folder.id}
                name={folder.name}
                screenplayCount={counts.screenplays.get(folder.id) ?? 0}
                onClick={() => setShownFolderId(folder.id)}
                setFolderList={setFolderList}
                onDrop={(baseId, folderId) => run("moving a screenplay", () => moveToFolder(baseId, folderId))}
                onDelete={() =>
                  confirm(
                    "Delete folder?",
                    "This will NOT delete screenplays contained within. Any screenplays within the folder will be moved to the main page",
                    () => removeFolder(folder.id),
                  )
                }
              />
            ))}
          {shownFamilies.map((family) => (
            <TitleCard
              key={family.baseId}
              baseId={family.baseId}
              extraClass={family.baseId === shownBaseId ? "active" : ""}
              title={family.title}
              draftCount={counts.drafts.get(family.baseId) ?? 0}
              pageCount={Number(family.pageCount) || 0}
              onClick={() => run("selecting a screenplay", () => selectFamily(family.baseId))}
            />
          ))}
        </div>
        {cardsHidden && <div ref={moreCards} className="more-cards" />}
      </div>

      <div className="container simple-scroll" id="right-container">
        <div id="profileSettings" className="icon-circle" onClick={() => setSettingsOpen(true)}>
          <IconMenu2 />
        </div>
        <div id="cloudStatus" className={`icon-circle${connected ? " good" : " bad"}`}>
          {syncing ? <IconCloudSync /> : connected ? <IconCloudCheck /> : <IconCloudX />}
        </div>
        {message !== "" && <h6 id="cloudMessage">{message}</h6>}
        {scriptList !== null && scriptList.length === 0 && <h4 id="getStarted">Create a screenplay to get started</h4>}
        {selected && shownBaseId !== "" && (
          <div id="screenplayInfo" className={fading ? "fade" : ""}>
            {folderRoute}
            {editingInfo ? (
              <>
                <input
                  id="editTitle"
                  type="text"
                  autoComplete="off"
                  value={editTitle}
                  onChange={(e) => setEditTitle(e.target.value)}
                />
                <div id="editByLine">
                  <Dropdown initialValue={editByText} options={BY_LINE_CHOICES} onSelect={setEditByText} />
                  <input
                    id="editAuthor"
                    type="text"
                    autoComplete="off"
                    value={editAuthor}
                    onChange={(e) => setEditAuthor(e.target.value)}
                  />
                </div>
              </>
            ) : (
              <>
                <h1>{selected.titlePage.title}</h1>
                <h3>
                  {selected.titlePage.byText} {selected.titlePage.author}
                </h3>
              </>
            )}
            <h6 id="pageLine">
              {pagesText(selected.pageCount)} | Last saved {formatShortDateTime(selected.lastModified)}
            </h6>
            <h5>
              Logline:
              {editingInfo ? (
                <textarea id="editLogline" value={editLogline} onChange={(e) => setEditLogline(e.target.value)} />
              ) : (
                <span>{selected.logline}</span>
              )}
            </h5>
            <ul className="revisionList">
              {drafts.map((draft) => (
                <li
                  key={draft.id}
                  className={draft.id === gs.currentId ? "active" : ""}
                  onClick={() => run("selecting a draft", () => selectDraft(draft.id))}
                >
                  <span>
                    {draftLabel(draft)} {draft.locked && <IconLock size={16} />}
                  </span>
                  <button type="button" onClick={() => run("exporting a PDF", () => exportDraft(draft.id))}>
                    Export PDF
                  </button>
                  <button
                    type="button"
                    className={draft.locked ? "viewBtn" : "editBtn"}
                    onClick={() => run("opening a draft", () => openInEditor(draft.id))}
                  >
                    {draft.locked ? "View" : "Edit"}
                  </button>
                </li>
              ))}
            </ul>
            <div id="screenplayActions">
              {!editingInfo && !selected.locked && (
                <ActionButton icon={<IconPencil />} label="Edit Displayed Info" onClick={startEditing} />
              )}
              {editingInfo && (
                <ActionButton icon={<IconCheck />} label="Save Edits" onClick={() => run("saving the edits", saveEdits)} />
              )}
              <ActionButton
                icon={<IconPlus />}
                label="New Draft"
                onClick={() =>
                  confirm(
                    `Create a new draft from Draft ${selected.revision}?`,
                    "This will lock the latest draft such that you will NOT be able to make any future edits to it.",
                    newDraft,
                  )
                }
              />
              {drafts.length > 1 && (
                <ActionButton
                  icon={<IconTrash />}
                  label="Delete Draft"
                  onClick={() =>
                    confirm(
                      `Delete draft ${selected.revision} of ${selected.titlePage.title}?`,
                      "This will permanently delete the draft along with all settings associated with it and cannot be undone.",
                      removeDraft,
                    )
                  }
                />
              )}
              <ActionButton
                icon={<IconTrash />}
                label="Delete Screenplay"
                onClick={() =>
                  confirm(
                    `Delete ${selected.titlePage.title}?`,
                    "This will permanently delete ALL drafts along with all settings associated with them and cannot be undone.",
                    removeScreenplay,
                  )
                }
              />
            </div>
          </div>
        )}
        {shownBaseId === "" && <div id="screenplayInfo">{folderRoute}</div>}
      </div>
    </div>
  );
}
