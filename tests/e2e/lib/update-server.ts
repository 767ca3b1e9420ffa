// The update scenarios' side of the update test builds (tests/e2e/CMakeLists.txt):
// a loopback https update server under the builds' test authority, with a
// server certificate made now, and packages signed now with the builds' test
// signing key.
import { readFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import type { Socket } from "node:net";
import { dirname, join } from "node:path";
import { onTestFinished } from "vitest";
import { runToEnd, runnerEnv, sleep } from "./processes";

/** What the build says of its update test builds (build/update-test/settings.json). */
export interface UpdateBuilds {
  /** host:port of their update endpoint. */
  host: string;
  authorityCertificate: string;
  authorityKey: string;
  signingKey: string;
  /** The executable that finds the update, and its version. */
  app: string;
  appVersion: string;
  /** The executable that is the update, and its version. */
  next: string;
  nextVersion: string;
}

export function updateBuilds(): UpdateBuilds {
  const file = join(dirname(runnerEnv("E2E_APP")), "update-test", "settings.json");
  return JSON.parse(readFileSync(file, "utf8")) as UpdateBuilds;
}

async function run(program: string, args: string[], dir: string, what: string): Promise<void> {
  const done = await runToEnd(program, args, process.env, join(dir, what));
  if (done.code !== 0) throw new Error(`${what} failed: ${done.stderr}`);
}

/** A certificate for 127.0.0.1 under the builds' test authority, made in `dir`. */
async function serverCertificate(builds: UpdateBuilds, dir: string): Promise<{ key: Buffer; cert: Buffer }> {
  const key = join(dir, "server.key");
  const csr = join(dir, "server.csr");
  const cert = join(dir, "server.pem");
  const ext = join(dir, "server.ext");
  await run("openssl", ["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr], dir, "openssl-request");
  await run("sh", ["-c", `printf 'subjectAltName=IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > '${ext}'`], dir, "extensions");
  await run("openssl", ["x509", "-req", "-in", csr, "-CA", builds.authorityCertificate, "-CAkey", builds.authorityKey,
    "-CAcreateserial", "-CAserial", join(dir, "ca.srl"), "-days", "1", "-out", cert, "-extfile", ext], dir, "openssl-sign");
  return { key: readFileSync(key), cert: readFileSync(cert) };
}

/** Base64 of the minisign signature file of `file`, made with the builds' test signing key. */
export async function signPackage(builds: UpdateBuilds, file: string): Promise<string> {
  const signature = `${file}.minisig`;
  await run("minisign", ["-S", "-s", builds.signingKey, "-m", file, "-x", signature, "-t", "e2e update"], dirname(file), "minisign");
  return readFileSync(signature).toString("base64");
}

export interface Route {
  status?: number;
  body?: Buffer | string;
  /** Accept the request and never answer it. */
  hang?: boolean;
  /** Answer once this has settled. */
  after?: Promise<unknown>;
  /** After the head, wait this long before the body. */
  headMs?: number;
  /** Send the body in pieces of this size, `gapMs` apart. */
  pieceBytes?: number;
  gapMs?: number;
  /** Announce this length instead of the body's (the body is cut short of it). */
  announce?: number;
}

export interface Request {
  path: string;
  userAgent: string;
  at: number;
}

export interface UpdateServer {
  routes: Map<string, Route>;
  requests: Request[];
  /** "https://host:port" */
  base: string;
}

/**
 * Serves `routes` (by path; anything else is 404) on the builds' update
 * address until the scenario ends. Another run may hold the port for a while
 * (the same port serves the web-service stand-in of other scenarios).
 */
export async function startUpdateServer(builds: UpdateBuilds, dir: string, waitMs = 120_000): Promise<UpdateServer> {
  const { key, cert } = await serverCertificate(builds, dir);
  const [hostname, port] = builds.host.split(":");
  const state: UpdateServer = { routes: new Map(), requests: [], base: `https://${builds.host}` };
  const sockets = new Set<Socket>();
  const server: Server = createServer({ key, cert }, (request, response) => {
    const path = request.url ?? "";
    state.requests.push({ path, userAgent: request.headers["user-agent"] ?? "", at: Date.now() });
    const route = state.routes.get(path) ?? { status: 404 };
    if (route.hang) return;
    void (async () => {
      await route.after;
      const body = typeof route.body === "string" ? Buffer.from(route.body) : (route.body ?? Buffer.alloc(0));
      response.writeHead(route.status ?? 200, { "Content-Length": route.announce ?? body.length });
      if (route.headMs) {
        response.flushHeaders();
        await sleep(route.headMs);
      }
      const piece = route.pieceBytes ?? body.length;
      for (let at = 0; at < body.length && !response.destroyed; at += piece) {
        if (at > 0 && route.gapMs) await sleep(route.gapMs);
        response.write(body.subarray(at, at + piece));
      }
      response.end();
    })();
  });
  server.on("connection", (socket: Socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  server.on("tlsClientError", () => {});
  const deadline = Date.now() + waitMs;
  for (;;) {
    const error = await new Promise<NodeJS.ErrnoException | null>((resolve) => {
      server.once("error", resolve);
      server.listen(Number(port), hostname, () => {
        server.off("error", resolve);
        resolve(null);
      });
    });
    if (!error) break;
    if (error.code !== "EADDRINUSE" || Date.now() > deadline) throw error;
    await sleep(500);
  }
  onTestFinished(async () => {
    for (const socket of sockets) socket.destroy();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  });
  return state;
}
