// The web service stand-in for a scenario, on the address the application
// under test was built against (make test builds against a loopback one).
import { onTestFinished } from "vitest";
import { serviceBaseUrl } from "../../../frontend/build-settings";
import { startTestService, type TestService } from "../../service/test-service";
import { sleep } from "./processes";

/**
 * Starts the stand-in on the build's port for the scenario's length. Another
 * run on the machine may hold the port for a while: wait for it rather than fail.
 */
export async function startService(waitMs = 120_000): Promise<TestService> {
  const url = new URL(serviceBaseUrl());
  if (url.hostname !== "127.0.0.1" || url.port === "") {
    throw new Error(
      `the application under test talks to ${url.href}; build it with TSL_SERVICE_URL=http://127.0.0.1:<port> (make test does)`,
    );
  }
  const deadline = Date.now() + waitMs;
  for (;;) {
    try {
      const service = await startTestService({ port: Number(url.port) });
      onTestFinished(() => service.close().catch(() => {}));
      return service;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EADDRINUSE" || Date.now() > deadline) throw error;
      await sleep(500);
    }
  }
}
