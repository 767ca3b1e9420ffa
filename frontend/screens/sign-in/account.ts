// The sign-in view's own requests to the web service and the service pages
// that open in the system browser. These requests bypass the cloud client:
// there is no user record (and no token) yet when they are made.
import { serviceBaseUrl } from "../../build-settings";
import { fetchWithinLimits } from "../../cloud/bounded-fetch";
import { open } from "../../host/shell";
import { isPlainFileName } from "../../storage/file-names";
import { logFailure } from "../../storage/log";
import type { StoredUser } from "../../storage/device-users";

/** The user answer of the service. */
export interface ServiceUser {
  id: string;
  email: string;
  name: string;
  theme_color: string;
  dark_mode: boolean;
  background_image: string;
  cloud_save: boolean;
}

/** A failure whose text is the one the writer sees ("" when there is none). */
export class RequestFailure extends Error {}

export const FALLBACK_FAILURE = "Error completing request";

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A network failure (a wait past its limit included) and a body that is not
// JSON both reject with the platform's own error text; an error status
// rejects with the service's `message`, or with no text when it gave none.
async function send(path: string, init: RequestInit): Promise<unknown> {
  const response = await fetchWithinLimits(`${serviceBaseUrl()}/${path}`, init);
  const answer: unknown = JSON.parse(response.text);
  if (!response.ok) {
    throw new RequestFailure(isObject(answer) && typeof answer.message === "string" ? answer.message : "");
  }
  return answer;
}

export function postAccountRequest(path: "register" | "login", body: object): Promise<unknown> {
  return send(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
}

export async function fetchUser(token: string): Promise<ServiceUser> {
  const answer = await send("user", {
    method: "GET",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
  });
  if (!isObject(answer)) throw new RequestFailure("");
  return answer as unknown as ServiceUser;
}

/**
 * The user id names the user's folder in the data directory, so it must be
 * one plain path component. An empty id would also make `selectUser` fall
 * back to whoever signed in last and write this user's token into their record.
 */
export function userFolderId(id: unknown): string {
  const text = typeof id === "number" && Number.isFinite(id) ? String(id) : id;
  if (!isPlainFileName(text)) throw new RequestFailure("");
  return text;
}

/** The text to show for a failure of a request or a sign-in step. */
export function failureMessage(error: unknown): string {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return text || FALLBACK_FAILURE;
}

/** Logs a failed step without anything that was sent: no password, no token. */
export function logSignInFailure(step: string, error: unknown): void {
  logFailure(`${step} failed:`, failureMessage(error));
}

// ---- web links ----

/** Opens the page in the system browser; false when no browser could be opened. */
async function openInBrowser(url: string): Promise<boolean> {
  try {
    await open(url);
    return true;
  } catch (error) {
    logFailure("Could not open the page:", error);
    return false;
  }
}

export function newAccountPageUrl(email: string): string {
  return `${serviceBaseUrl()}/new-account?user_email=${encodeURIComponent(email)}`;
}

export function openNewAccountPage(email: string): Promise<boolean> {
  return openInBrowser(newAccountPageUrl(email));
}

export function openBrowserSignIn(): void {
  void openInBrowser(`${serviceBaseUrl()}/auth/google/?source=app`);
}

export function openAccountPage(): void {
  void openInBrowser(`${serviceBaseUrl()}/account`);
}

/** What a writer is told once their account is made: where to finish it, in a browser or by hand. */
export function registeredText(opened: boolean): string {
  return opened
    ? "Your account was created. Finish it on the page now open in your browser, then sign in here."
    : "Your account was created, but no web browser could be opened to finish it. Open this address in a browser, then sign in here:";
}

// ---- matching and deep links ----

/** The first stored user whose e-mail equals the text, ignoring case. */
export function findStoredUser(users: readonly StoredUser[], email: string): StoredUser | undefined {
  const wanted = email.toLowerCase();
  return users.find((user) => String(user.email).toLowerCase() === wanted);
}

/** The first character of a name (a whole character, not half a surrogate pair). */
export function initialOf(name: string): string {
  return Array.from(name ?? "")[0] ?? "";
}

/** The sign-in token carried by the first URL of a deep-link payload, if any. */
export function tokenOfDeepLink(payload: unknown): string | null {
  if (!Array.isArray(payload) || typeof payload[0] !== "string") return null;
  let url: URL;
  try {
    url = new URL(payload[0]);
  } catch {
    return null;
  }
  const token = url.searchParams.get("token");
  return token ? token : null;
}
