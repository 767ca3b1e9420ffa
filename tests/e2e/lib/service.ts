// The loopback stand-in for the web service, at the address the executable
// was built with (make test builds with TSL_SERVICE_URL on loopback).
import { serviceBaseUrl } from "../../../frontend/build-settings";
import { startTestService, type TestService } from "../../service/test-service";
import { sleep } from "./processes";

/**
 * Starts the service on the build's port. Other runs on the machine may hold
 * the port for a scenario's length: wait for it rather than fail.
 */
export async function startBuildService(waitMs = 120_000): Promise<TestService> {
  const url = new URL(serviceBaseUrl());
  if (url.hostname !== "127.0.0.1" || !url.port) {
    throw new Error(`the executable's service address ${url.href} is not a loopback port: build with TSL_SERVICE_URL=http://127.0.0.1:<port>`);
  }
  const deadline = Date.now() + waitMs;
  for (;;) {
    try {
      return await startTestService(Number(url.port));
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EADDRINUSE" || Date.now() > deadline) throw error;
      await sleep(500);
    }
  }
}
