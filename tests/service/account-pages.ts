// The stand-in's pages for a browser: finishing a new account, the browser
// sign-in that hands a token back to the application through a
// tessolane-auth link, and editing an account. Plain HTML forms.
import type { IncomingMessage } from "node:http";
import { hashPassword, passwordMatches } from "./passwords";
import type { ServiceUser } from "./test-service";

export interface PageAnswer {
  status: number;
  html: string;
  location?: string;
}

export interface Accounts {
  addUser(fields: { email: string; password?: string; name?: string }): ServiceUser;
  userByEmail(email: unknown): ServiceUser | undefined;
  tokenFor(user: ServiceUser, seconds?: number): string;
}

/** Where the browser sign-in sends the token: the application's link scheme. */
export const SIGN_IN_LINK = "tessolane-auth://signin";

const escape = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);

function page(status: number, title: string, body: string): PageAnswer {
  const html = `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escape(title)} - Tessolane Screenwriting</title>
<style>
body { font-family: sans-serif; background: #895737; margin: 0; }
main { background: #fff; color: #474350; width: 420px; margin: 10vh auto; padding: 32px 48px; border-radius: 12px; }
label { display: block; margin-top: 14px; }
input { display: block; width: 100%; box-sizing: border-box; padding: 8px; margin-top: 6px; border: 1px solid #474350; border-radius: 8px; }
button { margin-top: 20px; padding: 10px 24px; border: 1px solid #474350; border-radius: 20px; background: none; font-weight: bold; cursor: pointer; }
.note { background: #c9352a33; border: 1px solid #c9352a; border-radius: 12px; padding: 12px; }
</style>
</head>
<body><main><h1>${escape(title)}</h1>
${body}
</main></body>
</html>
`;
  return { status, html };
}

const note = (text: string) => `<p class="note">${escape(text)}</p>`;

function field(label: string, name: string, type = "text", value = "", required = true): string {
  return `<label>${escape(label)}<input name="${name}" type="${type}" value="${escape(value)}"${required ? " required" : ""} autocomplete="off"></label>`;
}

function form(action: string, fields: string, button: string): string {
  return `<form method="post" action="${action}">${fields}<button type="submit">${escape(button)}</button></form>`;
}

function formFields(raw: Buffer, headers: IncomingMessage["headers"]): URLSearchParams {
  const type = String(headers["content-type"] ?? "");
  return type.startsWith("application/x-www-form-urlencoded") ? new URLSearchParams(raw.toString("utf8")) : new URLSearchParams();
}

function newAccountForm(email: string, problem = ""): string {
  return (
    (problem ? note(problem) : "<p>Choose the name the application shows, and your password.</p>") +
    form(
      "/new-account",
      field("Email", "email", "email", email) + field("Name", "name") + field("Password", "password", "password"),
      "Create account",
    )
  );
}

function signInForm(problem = ""): string {
  return (
    (problem ? note(problem) : "") +
    form("/auth/google/", field("Email", "email", "email") + field("Password", "password", "password"), "Sign in")
  );
}

function accountForm(problem = ""): string {
  return (
    (problem ? note(problem) : "<p>Sign in to change your name or password.</p>") +
    form(
      "/account",
      field("Email", "email", "email") +
        field("Password", "password", "password") +
        field("New name", "name", "text", "", false) +
        field("New password", "new_password", "password", "", false),
      "Save",
    )
  );
}

/** The page for a browser request, or null when the path is not a page. */
export function accountPage(
  method: string,
  path: string,
  url: string,
  raw: Buffer,
  headers: IncomingMessage["headers"],
  accounts: Accounts,
): PageAnswer | null {
  const route = path.replace(/\/+$/, "");
  const posted = method === "POST" ? formFields(raw, headers) : new URLSearchParams();
  const email = posted.get("email")?.trim() ?? "";
  const password = posted.get("password") ?? "";

  if (route === "new-account" && method === "GET") {
    const given = new URL(url, "http://localhost").searchParams.get("user_email") ?? "";
    return page(200, "Create your account", newAccountForm(given));
  }
  if (route === "new-account" && method === "POST") {
    const name = posted.get("name")?.trim() ?? "";
    if (!email || !password || !name) return page(400, "Create your account", newAccountForm(email, "Fill in every field."));
    let user = accounts.userByEmail(email);
    if (user && !passwordMatches(user, password)) {
      return page(403, "Create your account", newAccountForm(email, "This address is registered with another password."));
    }
    user ??= accounts.addUser({ email, password });
    user.name = name;
    return page(200, "Your account is ready", "<p>Go back to Tessolane Screenwriting and sign in.</p>");
  }

  if (route === "auth/google" && method === "GET") return page(200, "Sign in", signInForm());
  if (route === "auth/google" && method === "POST") {
    const user = accounts.userByEmail(email);
    if (!user || !passwordMatches(user, password)) return page(401, "Sign in", signInForm("Invalid email or password"));
    const link = `${SIGN_IN_LINK}?token=${encodeURIComponent(accounts.tokenFor(user))}`;
    return {
      ...page(302, "Signed in", `<p><a href="${escape(link)}">Open Tessolane Screenwriting</a></p>`),
      location: link,
    };
  }

  if (route === "account" && method === "GET") return page(200, "Your account", accountForm());
  if (route === "account" && method === "POST") {
    const user = accounts.userByEmail(email);
    if (!user || !passwordMatches(user, password)) return page(401, "Your account", accountForm("Invalid email or password"));
    const name = posted.get("name")?.trim() ?? "";
    const next = posted.get("new_password") ?? "";
    if (name) user.name = name;
    if (next) user.passwordHash = hashPassword(next);
    return page(200, "Your account", `<p>Saved.</p>${accountForm()}`);
  }
  return null;
}
