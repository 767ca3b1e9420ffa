// How a run ends when the page asks: an exit request ends the process with
// its code, a relaunch request ends it with 0 and starts the same executable
// with the same arguments as a new first instance; both after the stores are
// written. Drives the real executable through WebKitWebDriver on a virtual
// display of its own; tests/e2e/launch-app.sh keeps the exit code.
//
// usage: node exit_smoke.mjs <tessolane-screenwriting> <x11-close-window>
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, realpathSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { SmokeRun, waitFor } from "./webdriver_run.mjs";

const [exe, closeWindow] = process.argv.slice(2);
const launcher = join(dirname(fileURLToPath(import.meta.url)), "..", "e2e", "launch-app.sh");
const smoke = new SmokeRun("exit-smoke");
const args = ["--automation", "two words"];

const readText = (file) => (existsSync(file) ? readFileSync(file, "utf8").trim() : undefined);
// A process that has ended but is not yet reaped (state Z) counts as ended.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat[stat.lastIndexOf(")") + 2] !== "Z";
  } catch {
    return false;
  }
}

// Starts the application in a session of its own, sets a store entry without
// asking for a save, then sends `command`; answers the launch's exit code.
async function endWith(name, command, code) {
  const dir = join(smoke.work, name);
  mkdirSync(dir);
  Object.assign(smoke.env, { E2E_TEST_DIR: dir, E2E_APP: exe });
  const session = await smoke.session(launcher, args);
  const pid = Number(readText(join(dir, "app.pid")));
  await session.run(
    `const [command, code, done] = arguments;
     const bridge = window.__HOST_BRIDGE__;
     bridge.invoke("plugin:store|load", { path: "smoke/.probe.tslnx" })
       .then((rid) => bridge.invoke("plugin:store|set", { rid, key: "ended by", value: command }))
       .then(() => bridge.invoke(command, { code }));
     return 1;`,
    command,
    code,
  );
  const exitCode = await waitFor(() => readText(join(dir, "exit-code")));
  await session.close();
  if (exitCode === undefined) smoke.fail(`${command} did not end the process`);
  const store = readText(join(smoke.env.XDG_DATA_HOME, "tessolane-screenwriting", "smoke", ".probe.tslnx"));
  if (!store || JSON.parse(store)["ended by"] !== command) smoke.fail(`${command}: the store was not written: ${store}`);
  return { pid, exitCode: Number(exitCode) };
}

function windowPids() {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Tessolane Screenwriting$"], {
    env: smoke.env,
    encoding: "utf8",
  });
  return found.stdout
    .split("\n")
    .filter(Boolean)
    .map((window) => ({
      window,
      pid: Number(execFileSync("xdotool", ["getwindowpid", window], { env: smoke.env, encoding: "utf8" })),
    }));
}

async function main() {
  await smoke.start();

  const exited = await endWith("exit", "plugin:process|exit", 3);
  if (exited.exitCode !== 3) smoke.fail(`an exit request with code 3 ended with ${exited.exitCode}`);

  const restarted = await endWith("restart", "plugin:process|restart", 3);
  if (restarted.exitCode !== 0) smoke.fail(`a relaunch request ended with ${restarted.exitCode}`);
  const relaunched = await waitFor(() => windowPids().find((w) => w.pid !== restarted.pid && alive(w.pid)));
  if (!relaunched) smoke.fail("no new window after the relaunch request");
  smoke.pids.push(relaunched.pid);
  const commandLine = readFileSync(`/proc/${relaunched.pid}/cmdline`, "utf8").split("\0").slice(0, -1);
  const expected = [realpathSync(exe), ...args];
  if (JSON.stringify(commandLine) !== JSON.stringify(expected))
    smoke.fail(`relaunched as ${JSON.stringify(commandLine)}, expected ${JSON.stringify(expected)}`);

  // The relaunched process holds the instance lock: a further launch hands
  // over to it and ends.
  const further = spawnSync(exe, [], { env: smoke.env, timeout: 30_000 });
  if (further.status !== 0) smoke.fail(`a launch after the relaunch ended with ${further.status}`);
  if (!alive(relaunched.pid)) smoke.fail("the relaunched process ended on a second launch");

  execFileSync(closeWindow, [relaunched.window], { env: smoke.env });
  if (!(await waitFor(() => !alive(relaunched.pid)))) smoke.fail("the relaunched process did not end on close");

  smoke.cleanup();
  console.log("exit smoke: ok");
}

main().catch((error) => smoke.fail(error.stack ?? String(error)));
