// A loopback stand-in for the web service, for tests and `make run`. It keeps
// state per user, signs login tokens (HS256 with an `exp`), accepts gzip
// bodies, answers CORS for the application's origin, serves plain account
// pages for a browser, and has switches a test can flip to make it refuse,
// renew the token, drop the connection, or hang. Given a state file it keeps its
// accounts there between runs.
import { createHmac, randomBytes, randomUUID, timingSafeEqual } from "node:crypto";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { gunzipSync } from "node:zlib";
import { accountPage, type PageAnswer } from "./account-pages";
import { hashPassword, passwordMatches } from "./passwords";
import { loadState, saveState } from "./state-file";

export const APP_ORIGIN = "tessolane://localhost";

export interface RemoteScreenplay {
  settings: Record<string, unknown>;
  screenplay: unknown;
  characters: unknown[];
  blacklist: string[];
  version: number;
  last_modified: string;
}

export interface RemoteFolder {
  name: string;
  last_modified: string;
}

export interface ServiceUser {
  id: string;
  email: string;
  /** scrypt of the password with a salt of its own: "scrypt:<salt>:<hash>", both base64. */
  passwordHash: string;
  name: string;
  theme_color: string;
  dark_mode: boolean;
  background_image: string;
  cloud_save: boolean;
  settings: Record<string, unknown> | null;
  notifiedVersion: string | null;
  screenplays: Map<string, RemoteScreenplay>;
  folders: Map<string, RemoteFolder>;
}

/** What a switch makes the service do for a path ("*" for every path). */
export interface Switch {
  /** Answer with this status and {message[, token]} instead of doing the work. */
  refuse?: { status: number; message?: string; token?: string };
  /** Add this token to every successful answer. */
  token?: string;
  /** Close the connection without answering. */
  drop?: boolean;
  /** Answer this text as it is (for example something that is not JSON). */
  raw?: { status: number; body: string };
  /** Take the request and never answer it (the connection stays open until the service closes). */
  hang?: boolean;
  /** Answer the status and headers and the start of a body, then nothing more. */
  stall?: boolean;
  /** Do the work and answer only after this many milliseconds. */
  delayMs?: number;
}

export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  /** The parsed JSON body (after gunzip when the request was compressed). */
  body: unknown;
  gzipped: boolean;
}

export interface ServiceOptions {
  /** 0 (the default) takes a free port. */
  port?: number;
  /** Keeps the accounts and the signing secret in this file across runs. */
  stateFile?: string;
  /** Keeps every request with its body in `requests` (tests); off for a long-running service. */
  record?: boolean;
  /** How long a login token stays valid. */
  tokenSeconds?: number;
}

export interface TestService {
  url: string;
  users: Map<string, ServiceUser>;
  requests: RecordedRequest[];
  switches: Map<string, Switch>;
  addUser(fields: { email: string; password?: string; name?: string; cloud_save?: boolean }): ServiceUser;
  /** A signed token for a user, valid for `seconds` (negative: already expired). */
  tokenFor(user: ServiceUser, seconds?: number): string;
  close(): Promise<void>;
}

const json = (value: unknown) => JSON.stringify(value);
const base64url = (data: Buffer | string) => Buffer.from(data).toString("base64url");

class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export async function startTestService(options: ServiceOptions = {}): Promise<TestService> {
  const { port = 0, stateFile, record = true, tokenSeconds = 3600 } = options;
  const stored = stateFile ? loadState(stateFile) : null;
  const secret = stored?.secret ?? randomBytes(32);
  const users = stored?.users ?? new Map<string, ServiceUser>();
  const requests: RecordedRequest[] = [];
  const switches = new Map<string, Switch>();
  const persist = () => {
    if (stateFile) saveState(stateFile, { secret, users });
  };

  function sign(payload: Record<string, unknown>): string {
    const head = base64url(json({ alg: "HS256", typ: "JWT" }));
    const body = base64url(json(payload));
    const mac = createHmac("sha256", secret).update(`${head}.${body}`).digest();
    return `${head}.${body}.${base64url(mac)}`;
  }

  function tokenFor(user: ServiceUser, seconds = tokenSeconds): string {
    return sign({ sub: user.id, email: user.email, exp: Math.floor(Date.now() / 1000) + seconds });
  }

  function userOfToken(header: string | undefined): ServiceUser {
    const token = header?.startsWith("Bearer ") ? header.slice(7) : "";
    const [head, body, mac] = token.split(".");
    if (!head || !body || !mac) throw new HttpError(401, "Unauthorized");
    const expected = createHmac("sha256", secret).update(`${head}.${body}`).digest();
    const given = Buffer.from(mac, "base64url");
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) throw new HttpError(401, "Unauthorized");
    const payload = JSON.parse(Buffer.from(body, "base64url").toString("utf8")) as { sub: string; exp: number };
    if (typeof payload.exp !== "number" || payload.exp * 1000 <= Date.now()) throw new HttpError(401, "Token expired");
    const user = users.get(payload.sub);
    if (!user) throw new HttpError(401, "Unauthorized");
    return user;
  }

  function addUser(fields: { email: string; password?: string; name?: string; cloud_save?: boolean }): ServiceUser {
    const user: ServiceUser = {
      id: randomUUID(),
      email: fields.email,
      passwordHash: hashPassword(fields.password ?? "password"),
      name: fields.name ?? fields.email.split("@")[0],
      theme_color: "brown",
      dark_mode: false,
      background_image: "concrete",
      cloud_save: fields.cloud_save ?? true,
      settings: null,
      notifiedVersion: null,
      screenplays: new Map(),
      folders: new Map(),
    };
    users.set(user.id, user);
    return user;
  }

  // The service keeps the writer's own modification time when it is one.
  function timeText(value: unknown): string {
    const ms = typeof value === "string" ? Date.parse(value) : NaN;
    return Number.isNaN(ms) ? new Date().toISOString() : new Date(ms).toISOString();
  }

  function field(body: unknown, name: string): unknown {
    return body && typeof body === "object" ? (body as Record<string, unknown>)[name] : undefined;
  }

  // Addresses are told apart without regard to case, as mail systems do.
  function userByEmail(email: unknown): ServiceUser | undefined {
    if (typeof email !== "string") return undefined;
    const wanted = email.toLowerCase();
    return [...users.values()].find((u) => u.email.toLowerCase() === wanted);
  }

  function handle(method: string, path: string, headers: IncomingMessage["headers"], body: unknown): unknown {
    if (method === "POST" && path === "register") {
      const email = String(field(body, "email") ?? "");
      if (!email || !field(body, "password")) throw new HttpError(400, "Email and password are required");
      if (userByEmail(email)) throw new HttpError(409, "User already exists");
      addUser({ email, password: String(field(body, "password")) });
      return { message: "Success!" };
    }
    if (method === "POST" && path === "login") {
      const user = userByEmail(field(body, "email"));
      if (!user || !passwordMatches(user, field(body, "password"))) throw new HttpError(401, "Invalid email or password");
      return { token: tokenFor(user) };
    }
    if (method === "GET" && path === "ping") return { message: "Success!" };

    const user = userOfToken(headers.authorization);
    const screenplayId = () => String(field(body, "screenplay_id"));
    switch (`${method} ${path}`) {
      case "GET user":
        return {
          id: user.id,
          email: user.email,
          name: user.name,
          theme_color: user.theme_color,
          dark_mode: user.dark_mode,
          background_image: user.background_image,
          cloud_save: user.cloud_save,
        };
      case "POST save_screenplay": {
        const id = String(field(body, "id"));
        const settings = (field(body, "settings") ?? {}) as Record<string, unknown>;
        user.screenplays.set(id, {
          settings,
          screenplay: field(body, "screenplay"),
          characters: (field(body, "characters") as unknown[]) ?? [],
          blacklist: (field(body, "blacklist") as string[]) ?? [],
          version: Number(settings.version ?? 0),
          last_modified: timeText(settings.lastModified),
        });
        return { message: "Success!" };
      }
      case "POST save_user_settings": {
        user.settings = body as Record<string, unknown>;
        // The account keeps the writer's look and cloud choice: the next
        // sign-in on any device answers with them.
        const record = user.settings ?? {};
        if (typeof record.themeColor === "string") user.theme_color = record.themeColor;
        if (typeof record.darkMode === "boolean") user.dark_mode = record.darkMode;
        if (typeof record.backgroundImage === "string") user.background_image = record.backgroundImage;
        if (typeof record.cloudSave === "boolean") user.cloud_save = record.cloudSave;
        return { message: "Success!" };
      }
      case "GET get_screenplay_dates":
        return {
          data: [...user.screenplays].map(([id, s]) => ({ screenplay_id: id, version: s.version, last_modified: s.last_modified })),
        };
      case "POST get_screenplay_date": {
        const s = user.screenplays.get(screenplayId());
        return { data: s ? { version: s.version, last_modified: s.last_modified } : {} };
      }
      case "POST download_screenplay": {
        const s = user.screenplays.get(screenplayId());
        if (!s) throw new HttpError(404, "Screenplay not found");
        return { data: { settings: s.settings, screenplay: s.screenplay, characters: s.characters, blacklist: s.blacklist } };
      }
      case "POST update_folder":
        user.folders.set(String(field(body, "id")), {
          name: String(field(body, "name") ?? ""),
          last_modified: timeText(field(body, "lastModified")),
        });
        return { message: "Success!" };
      case "GET get_folders":
        return { data: [...user.folders].map(([id, f]) => ({ folder_id: id, name: f.name, last_modified: f.last_modified })) };
      case "POST update_screenplay_settings": {
        const s = user.screenplays.get(String(field(body, "id")));
        if (!s) throw new HttpError(404, "Screenplay not found");
        s.settings = field(body, "settings") as Record<string, unknown>;
        return { message: "Success!" };
      }
      case "POST delete_item": {
        const kind = field(body, "type");
        const id = String(field(body, "id"));
        if (kind === "screenplay") user.screenplays.delete(id);
        else if (kind === "folder") user.folders.delete(id);
        else throw new HttpError(400, "Unknown item type");
        return { message: "Success!" };
      }
      case "POST notify_version":
        user.notifiedVersion = String(field(body, "version"));
        return { message: "Success!" };
      default:
        throw new HttpError(404, "Not found");
    }
  }

  function send(res: ServerResponse, status: number, text: string): void {
    res.writeHead(status, { "Content-Type": "application/json", "Access-Control-Allow-Origin": APP_ORIGIN });
    res.end(text);
  }

  function sendPage(res: ServerResponse, page: PageAnswer): void {
    res.writeHead(page.status, {
      "Content-Type": "text/html; charset=utf-8",
      "Cache-Control": "no-store",
      "Content-Security-Policy": "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' tessolane-auth:",
      ...(page.location ? { Location: page.location } : {}),
    });
    res.end(page.html);
  }

  const accounts = { addUser, userByEmail, tokenFor };

  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => {
      const method = req.method ?? "GET";
      const path = new URL(req.url ?? "/", "http://localhost").pathname.replace(/^\/+/, "");
      const page = accountPage(method, path, req.url ?? "/", Buffer.concat(chunks), req.headers, accounts);
      if (page) {
        sendPage(res, page);
        if (method === "POST") persist();
        return;
      }
      if (method === "OPTIONS") {
        res.writeHead(204, {
          "Access-Control-Allow-Origin": APP_ORIGIN,
          "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
          "Access-Control-Allow-Headers": "Content-Type, Authorization, Content-Encoding",
          "Access-Control-Max-Age": "600",
        });
        res.end();
        return;
      }
      const gzipped = req.headers["content-encoding"] === "gzip";
      let body: unknown = null;
      try {
        const raw = gzipped ? gunzipSync(Buffer.concat(chunks)) : Buffer.concat(chunks);
        body = raw.length ? JSON.parse(raw.toString("utf8")) : null;
      } catch {
        if (record) requests.push({ method, path, headers: req.headers, body: null, gzipped });
        send(res, 400, json({ message: "Body is not JSON" }));
        return;
      }
      if (record) requests.push({ method, path, headers: req.headers, body, gzipped });

      const rule = switches.get(path) ?? switches.get("*");
      if (rule?.drop) {
        req.socket.destroy();
        return;
      }
      // Closing the service ends these connections.
      if (rule?.hang) return;
      if (rule?.stall) {
        res.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": APP_ORIGIN });
        res.write('{"data": [');
        return;
      }
      if (rule?.raw) {
        send(res, rule.raw.status, rule.raw.body);
        return;
      }
      if (rule?.refuse) {
        const { status, message, token } = rule.refuse;
        const out: Record<string, unknown> = {};
        if (message !== undefined) out.message = message;
        if (token !== undefined) out.token = token;
        send(res, status, json(out));
        return;
      }
      const answer = () => {
        try {
          const answer = handle(method, path, req.headers, body) as Record<string, unknown>;
          if (rule?.token !== undefined) answer.token = rule.token;
          send(res, 200, json(answer));
          if (method === "POST") persist();
        } catch (error) {
          const status = error instanceof HttpError ? error.status : 500;
          send(res, status, json({ message: error instanceof Error ? error.message : String(error) }));
        }
      };
      if (rule?.delayMs) setTimeout(answer, rule.delayMs);
      else answer();
    });
  });

  // A port that is taken fails the start instead of the process.
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve();
    });
  });
  const address = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${address.port}`,
    users,
    requests,
    switches,
    addUser,
    tokenFor,
    close: () =>
      new Promise<void>((resolve, reject) => {
        server.closeAllConnections();
        server.close((error) => (error ? reject(error) : resolve()));
      }),
  };
}
