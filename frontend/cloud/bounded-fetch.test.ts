import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startTestService, type TestService } from "../../tests/service/test-service";
import { fetchUser } from "../screens/sign-in/account";
import { signedInUser } from "../storage/test-support";
import { ANSWER_LIMITS, NO_ANSWER_TEXT, TOO_LARGE_TEXT, fetchWithinLimits } from "./bounded-fetch";
import { getConnectionState, setConnectionState } from "./connection";
import { pingService } from "./endpoints";

let service: TestService;

beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());

beforeEach(() => {
  service.switches.clear();
  service.requests.length = 0;
  vi.stubEnv("TSL_SERVICE_URL", service.url);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
});

const SMALL = { firstAnswerMs: 300, wholeAnswerMs: 600, maxBytes: 1000 };
const ping = () => fetchWithinLimits(`${service.url}/ping`, { method: "GET" }, SMALL);

describe("a request to the web service", () => {
  it("reads a whole answer within the limits", async () => {
    expect(await ping()).toEqual({ status: 200, ok: true, text: JSON.stringify({ message: "Success!" }) });
  });

  it.each([
    ["accepts and never answers", { hang: true }, NO_ANSWER_TEXT],
    ["answers its headers and then stops", { stall: true }, NO_ANSWER_TEXT],
    ["answers more than the size limit", { raw: { status: 200, body: JSON.stringify({ data: "x".repeat(5000) }) } }, TOO_LARGE_TEXT],
  ])("fails like a lost connection when the service %s", async (_name, rule, text) => {
    service.switches.set("ping", rule);
    const started = Date.now();
    const failure = await ping().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(TypeError);
    expect((failure as Error).message).toBe(text);
    expect(Date.now() - started).toBeLessThan(5000);
  });

  it("gives a stalled body its whole-answer limit, counted from the start", async () => {
    service.switches.set("ping", { stall: true });
    const started = Date.now();
    await expect(ping()).rejects.toThrow(NO_ANSWER_TEXT);
    expect(Date.now() - started).toBeGreaterThanOrEqual(SMALL.wholeAnswerMs - 50);
  });
});

describe("the limits the application uses", () => {
  it("are about ten seconds to the first answer and thirty to the whole", () => {
    expect(ANSWER_LIMITS).toMatchObject({ firstAnswerMs: 10_000, wholeAnswerMs: 30_000 });
    expect(ANSWER_LIMITS.maxBytes).toBeGreaterThanOrEqual(16 * 1024 * 1024);
  });

  // Real I/O goes on between these turns; the faked timers do not.
  const reached = async (path: string) => {
    const deadline = performance.now() + 5000;
    while (!service.requests.some((request) => request.path === path)) {
      if (performance.now() > deadline) throw new Error(`the request to ${path} did not arrive`);
      await new Promise((resolve) => setImmediate(resolve));
    }
  };

  // The timers are the test's; the request to the hanging service is real.
  const afterTheLimit = async <T,>(path: string, request: Promise<T>): Promise<T> => {
    await reached(path);
    await vi.advanceTimersByTimeAsync(ANSWER_LIMITS.firstAnswerMs - 100);
    let settled = false;
    void request.finally(() => (settled = true)).catch(() => {});
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    return request;
  };

  it("end a hanging cloud request as a failure with the limit's text, the connection lost", async () => {
    const account = service.addUser({ email: "hang@example.com" });
    await signedInUser({ cloudSave: true, token: service.tokenFor(account) });
    setConnectionState(true);
    service.switches.set("ping", { hang: true });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    expect(await afterTheLimit("ping", pingService())).toEqual({ message: NO_ANSWER_TEXT });
    expect(getConnectionState()).toBe(false);
  });

  it("end a hanging sign-in request with the limit's text", async () => {
    service.switches.set("user", { hang: true });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const failure = afterTheLimit("user", fetchUser("a.b.c")).catch((error: unknown) => error);
    expect(((await failure) as Error).message).toBe(NO_ANSWER_TEXT);
  });
});
