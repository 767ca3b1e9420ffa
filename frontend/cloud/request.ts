// The one door to the web service. Refusals and failures come back as
// values with a `message`; success is the service's own answer.
import { gzipSync } from "fflate";
import { serviceBaseUrl } from "../build-settings";
import { failureText } from "../storage/log";
import { SettingsStore, storeSave } from "../storage/stores";
import { readUserRecord, writeUserRecord } from "../storage/user-record";
import { fetchWithinLimits } from "./bounded-fetch";
import { setConnectionState } from "./connection";

/** What every endpoint gives back. "Success!" as `message` means success. */
export interface ServiceAnswer {
  message?: string;
  data?: unknown;
  token?: unknown;
  [field: string]: unknown;
}

export const OFFLINE: ServiceAnswer = Object.freeze({ message: "Offline mode" });
export const CLOUD_SAVE_DISABLED: ServiceAnswer = Object.freeze({ message: "Cloud save disabled" });

// These two go out even with cloud saving off.
const ALWAYS_SENT = new Set(["save_user_settings", "notify_version"]);

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

async function renewToken(token: unknown): Promise<void> {
  console.log("NEW TOKEN");
  // Read again: the record may have changed while the request was out.
  const record = await readUserRecord();
  if (!record) return;
  record.token = token as string;
  await writeUserRecord(record);
  await storeSave(SettingsStore);
}

export async function serviceRequest(
  method: "GET" | "POST",
  path: string,
  body: unknown = null,
  gzip = false,
): Promise<ServiceAnswer> {
  const record = await readUserRecord();
  if (!record || typeof record.token !== "string" || record.token === "") return { ...OFFLINE };
  if (!ALWAYS_SENT.has(path) && record.cloudSave !== true) return { ...CLOUD_SAVE_DISABLED };

  const headers: Record<string, string> = {
    "Content-Type": "application/json",
    Authorization: `Bearer ${record.token}`,
  };
  if (gzip) headers["Content-Encoding"] = "gzip";
  let payload: BodyInit | undefined;
  if (method === "POST" && body !== null && body !== undefined) {
    const text = JSON.stringify(body);
    payload = gzip ? (gzipSync(new TextEncoder().encode(text)) as Uint8Array<ArrayBuffer>) : text;
  }

  try {
    const response = await fetchWithinLimits(`${serviceBaseUrl()}/${path}`, { method, headers, body: payload });
    const answer: unknown = JSON.parse(response.text);
    if (!response.ok) {
      const message = isObject(answer) && typeof answer.message === "string"
        ? answer.message
        : `request failed with status ${response.status}`;
      throw new ServiceFailure(message);
    }
    if (!isObject(answer)) throw new ServiceFailure("the service answered something other than an object");
    if ("token" in answer) await renewToken(answer.token);
    setConnectionState(true);
    return answer as ServiceAnswer;
  } catch (error) {
    setConnectionState(false);
    return { message: failureText(error) };
  }
}

class ServiceFailure extends Error {}
