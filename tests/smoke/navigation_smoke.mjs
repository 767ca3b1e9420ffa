// The main view never leaves the application: navigations to other origins
// (what a file dropped on the window or a plain link would cause) are
// refused, while pages of the application still load. Drives the real
// executable through WebKitWebDriver on a virtual display of its own.
//
// usage: node navigation_smoke.mjs <tessolane-screenwriting>
import { SmokeRun, sleep, waitFor } from "./webdriver_run.mjs";

const exe = process.argv[2];
const smoke = new SmokeRun("nav-smoke");

async function main() {
  await smoke.start();
  const session = await smoke.session(exe, ["--automation"]);
  const go = (target) => session.run("location.href = arguments[0]; return 1;", target);

  // A refused navigation leaves the same document in place: a mark set on it
  // survives while the view is watched for a couple of seconds, longer than
  // a local navigation takes.
  for (const refused of ["file:///etc/hostname", "https://example.invalid/", "http://localhost/"]) {
    await session.run("window.__stay = arguments[0]; return 1;", refused);
    await go(refused);
    for (let i = 0; i < 20; i++) {
      await sleep(100);
      const now = await session.url();
      if (now !== "tessolane://localhost/index.html") smoke.fail(`${refused} navigated the view to ${now}`);
    }
    if ((await session.run("return window.__stay;")) !== refused) smoke.fail(`${refused} replaced the document`);
  }

  // Pages of the application still load.
  await go("tessolane://localhost/library");
  const loaded = await waitFor(async () => (await session.url()) === "tessolane://localhost/library", 10_000);
  if (!loaded) smoke.fail(`an application page did not load: ${await session.url()}`);

  await session.close();
  smoke.cleanup();
  console.log("navigation smoke: ok");
}

main().catch((error) => smoke.fail(error.stack ?? String(error)));
