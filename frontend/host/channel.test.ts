import { afterEach, describe, expect, it } from "vitest";
import { Channel } from "./channel";
import { setBridge } from "./invoke";
import { CallbackBridge } from "./test-bridge";

describe("Channel", () => {
  afterEach(() => setBridge(null));

  function setup() {
    const bridge = new CallbackBridge();
    setBridge(bridge);
    const received: unknown[] = [];
    const channel = new Channel<unknown>((m) => received.push(m));
    return { bridge, channel, received };
  }

  it("travels as its callback id", () => {
    const { channel } = setup();
    expect(JSON.parse(JSON.stringify({ onEvent: channel }))).toEqual({ onEvent: { __channel__: channel.id } });
  });

  it("holds back messages that arrive before their turn", () => {
    const { bridge, channel, received } = setup();
    bridge.run(channel.id, { index: 1, message: "b" });
    bridge.run(channel.id, { index: 2, message: "c" });
    expect(received).toEqual([]);
    bridge.run(channel.id, { index: 0, message: "a" });
    expect(received).toEqual(["a", "b", "c"]);
    bridge.run(channel.id, { index: 3, message: "d" });
    expect(received).toEqual(["a", "b", "c", "d"]);
  });

  it("closes at the end message only once every earlier message was handled", () => {
    const { bridge, channel, received } = setup();
    bridge.run(channel.id, { index: 0, message: "a" });
    bridge.run(channel.id, { end: true, index: 2 });
    expect(bridge.callbacks.has(channel.id)).toBe(true);
    bridge.run(channel.id, { index: 1, message: "b" });
    expect(received).toEqual(["a", "b"]);
    expect(bridge.callbacks.has(channel.id)).toBe(false);
  });

  it("goes on after a handler throws", () => {
    const bridge = new CallbackBridge();
    setBridge(bridge);
    const received: number[] = [];
    const channel = new Channel<number>((m) => {
      received.push(m);
      if (m === 0) throw new Error("handler failed");
    });
    const log = console.error;
    console.error = () => {};
    try {
      bridge.run(channel.id, { index: 1, message: 1 });
      bridge.run(channel.id, { index: 0, message: 0 });
    } finally {
      console.error = log;
    }
    expect(received).toEqual([0, 1]);
  });
});
