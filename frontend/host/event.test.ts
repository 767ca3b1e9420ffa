import { afterEach, describe, expect, it } from "vitest";
import type { HostEvent } from "./api";
import { listen } from "./event";
import { setBridge } from "./invoke";
import { CallbackBridge } from "./test-bridge";

describe("listen", () => {
  afterEach(() => setBridge(null));

  function setup() {
    const bridge = new CallbackBridge();
    let nextEventId = 100;
    bridge.answers["plugin:event|listen"] = () => nextEventId++;
    bridge.answers["plugin:event|unlisten"] = () => null;
    setBridge(bridge);
    return bridge;
  }

  it("subscribes with the target forms of the host", async () => {
    const bridge = setup();
    await listen("a", () => {});
    await listen("b", () => {}, "main");
    await listen("c", () => {}, { kind: "Window", label: "main" });
    expect(bridge.calls.map((c) => c.args)).toEqual([
      { event: "a", target: { kind: "Any" }, handler: 1 },
      { event: "b", target: { kind: "AnyLabel", label: "main" }, handler: 2 },
      { event: "c", target: { kind: "Window", label: "main" }, handler: 3 },
    ]);
  });

  it("hands deliveries to the handler until unlistened", async () => {
    const bridge = setup();
    const seen: HostEvent<string[]>[] = [];
    const unlisten = await listen<string[]>("deep-link://new-url", (e) => seen.push(e));
    const handler = (bridge.calls[0].args as { handler: number }).handler;
    const delivery = { event: "deep-link://new-url", id: 100, payload: ["tessolane-auth://x"] };
    bridge.run(handler, delivery);
    expect(seen).toEqual([delivery]);

    await unlisten();
    expect(bridge.calls[1]).toMatchObject({
      cmd: "plugin:event|unlisten",
      args: { event: "deep-link://new-url", eventId: 100 },
    });
    bridge.run(handler, delivery);
    expect(seen).toHaveLength(1);
  });

  it("drops its callback when the host refuses", async () => {
    const bridge = new CallbackBridge();
    setBridge(bridge);
    await expect(listen("a", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(bridge.callbacks.size).toBe(0);
  });
});
