// The web service stand-in for a scenario, on the address the application
// under test was built against (make test builds against a loopback one).
import { onTestFinished } from "vitest";
import { serviceBaseUrl } from "../../../frontend/build-settings";
import { startTestService, type TestService } from "../../service/test-service";

export async function startService(): Promise<TestService> {
  const url = new URL(serviceBaseUrl());
  if (url.hostname !== "127.0.0.1" || url.port === "") {
    throw new Error(
      `the application under test talks to ${url.href}; build it with TSL_SERVICE_URL=http://127.0.0.1:<port> (make test does)`,
    );
  }
  const service = await startTestService({ port: Number(url.port) });
  onTestFinished(() => service.close());
  return service;
}
