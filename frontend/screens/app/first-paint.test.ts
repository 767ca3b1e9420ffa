// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { reportFirstViewPainted } from "./first-paint";

let frames: FrameRequestCallback[] = [];
function runFrame(): void {
  const due = frames;
  frames = [];
  due.forEach((fn) => fn(0));
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete window.webkit;
  document.body.innerHTML = "";
});

describe("first view painted", () => {
  it.each([
    ["sign-in", "login", '<div id="appRoot"><div class="fullScreen"></div></div>', '<div id="appRoot"><div class="fullScreen"></div><div id="x"></div></div>'],
    ["editor", "editor", '<div id="appRoot"><div id="editorRoot"></div></div>', '<div id="appRoot"><div id="contentEditable"><div class="page"></div></div></div>'],
  ])("reports at the second frame after the %s view is in the page", (_, view, before, after) => {
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => frames.push(fn));
    const postMessage = vi.fn();
    window.webkit = { messageHandlers: { milestone: { postMessage } } };
    document.body.innerHTML = before;
    const painted = vi.fn();
    reportFirstViewPainted(view, painted);
    for (let i = 0; i < 5; i++) runFrame();
    expect(postMessage).not.toHaveBeenCalled();
    document.body.innerHTML = after;
    runFrame(); // the view is seen
    runFrame();
    expect(postMessage).not.toHaveBeenCalled();
    expect(painted).not.toHaveBeenCalled();
    runFrame();
    expect(postMessage).toHaveBeenCalledExactlyOnceWith("first view painted");
    expect(painted).toHaveBeenCalledOnce();
    runFrame();
    expect(frames).toHaveLength(0);
  });
});
