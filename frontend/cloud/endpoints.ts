// The web service's endpoints. Bodies keep their fields in the order the
// service expects.
import type { ScriptSettings } from "../records/script-settings";
import type { CharacterEntry, FolderRecord } from "../library/types";
import type { EditorStateJSON } from "../document/editor-state-json";
import { readScriptFile } from "../storage/script-file";
import { CharactersStore, SettingsStore, storeGet } from "../storage/stores";
import { readUserRecord } from "../storage/user-record";
import { serviceRequest, type ServiceAnswer } from "./request";

export type RemoteKind = "screenplay" | "folder";

/** Sends a script with its characters, gzip-compressed. A missing script file raises. */
export async function uploadScreenplay(
  scriptId: string,
  document: EditorStateJSON | null = null,
  settings: ScriptSettings | null = null,
): Promise<ServiceAnswer> {
  const screenplay = document ?? (await readScriptFile(scriptId));
  const stored = settings ?? (await storeGet<ScriptSettings>(SettingsStore, `settings.${scriptId}`));
  const characters = (await storeGet<CharacterEntry[]>(CharactersStore, `characters.${scriptId}`)) ?? [];
  const blacklist = (await storeGet<string[]>(CharactersStore, `blacklist.${scriptId}`)) ?? [];
  return serviceRequest(
    "POST",
    "save_screenplay",
    { id: scriptId, settings: stored, screenplay, characters, blacklist },
    true,
  );
}

export async function uploadUserSettings(): Promise<ServiceAnswer> {
  return serviceRequest("POST", "save_user_settings", await readUserRecord());
}

export function fetchScreenplayDates(): Promise<ServiceAnswer> {
  return serviceRequest("GET", "get_screenplay_dates");
}

export function fetchScreenplayDate(scriptId: string): Promise<ServiceAnswer> {
  return serviceRequest("POST", "get_screenplay_date", { screenplay_id: scriptId });
}

export function downloadScreenplayData(scriptId: string): Promise<ServiceAnswer> {
  return serviceRequest("POST", "download_screenplay", { screenplay_id: scriptId });
}

export async function uploadFolder(folderId: string): Promise<ServiceAnswer> {
  const record = await storeGet<FolderRecord>(SettingsStore, `folder.${folderId}`);
  if (!record) return { message: "Folder does not exist" };
  return serviceRequest("POST", "update_folder", { name: record.name, lastModified: record.lastModified, id: folderId });
}

export function fetchFolders(): Promise<ServiceAnswer> {
  return serviceRequest("GET", "get_folders");
}

export async function uploadScreenplaySettings(scriptId: string): Promise<ServiceAnswer> {
  const settings = await storeGet<ScriptSettings>(SettingsStore, `settings.${scriptId}`);
  if (!settings) return { message: "Screenplay does not exist" };
  return serviceRequest("POST", "update_screenplay_settings", { id: scriptId, settings });
}

export function deleteRemoteItem(kind: RemoteKind, id: string): Promise<ServiceAnswer> {
  return serviceRequest("POST", "delete_item", { type: kind, id });
}

export function notifyVersion(version: string): Promise<ServiceAnswer> {
  return serviceRequest("POST", "notify_version", { version });
}

export function pingService(): Promise<ServiceAnswer> {
  return serviceRequest("GET", "ping");
}
