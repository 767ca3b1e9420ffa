// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dropdown } from "./Dropdown";
import { useMessageQueue } from "./useMessageQueue";
import { hideTooltipsOnUse } from "./tooltips";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useMessageQueue", () => {
  // The line as it reads at each of the given times (ms after the first enqueue).
  function lineAt(enqueues: [number, string][], times: number[]): string[] {
    vi.useFakeTimers();
    const { result } = renderHook(() => useMessageQueue());
    const seen: string[] = [];
    let now = 0;
    const events = [...enqueues.map(([at, text]) => ({ at, text })), ...times.map((at) => ({ at, text: null }))].sort(
      (a, b) => a.at - b.at || Number(a.text === null) - Number(b.text === null),
    );
    for (const { at, text } of events) {
      act(() => vi.advanceTimersByTime(at - now));
      now = at;
      if (text === null) seen.push(result.current[0]);
      else act(() => result.current[1](text));
    }
    return seen;
  }

  it("shows messages that arrive together one after the other, 2000 ms each", () => {
    expect(lineAt([[0, "A"], [0, "B"]], [0, 1999, 2000, 3999, 4000])).toEqual(["A", "A", "B", "B", ""]);
  });

  it("shows a message enqueued twice while waiting once, but again after it was shown", () => {
    expect(lineAt([[0, "A"], [0, "B"], [10, "B"], [2500, "B"]], [2000, 4000, 5999, 6000])).toEqual(["B", "B", "B", ""]);
  });

  it("holds a message that arrives while another shows until that one's time is up", () => {
    expect(lineAt([[0, "A"], [1500, "C"]], [1500, 2000, 3999, 4000])).toEqual(["A", "C", "C", ""]);
  });

  it("empties the line 2000 ms after the last message", () => {
    expect(lineAt([[0, "A"], [5000, "D"]], [1999, 2000, 5000, 7000])).toEqual(["A", "", "D", ""]);
  });
});

describe("Dropdown", () => {
  it("chooses an option, and closes on a press outside", () => {
    const chosen: string[] = [];
    const { container } = render(
      <div>
        <p id="outside">outside</p>
        <Dropdown initialValue="by" options={["by", "Written by"]} onSelect={(o) => chosen.push(o)} />
      </div>,
    );
    const button = container.querySelector(".dropdown-button")!;
    expect(button.textContent).toBe("by");
    fireEvent.click(button);
    expect([...container.querySelectorAll(".dropdown-item")].map((i) => i.textContent)).toEqual(["by", "Written by"]);
    fireEvent.click(container.querySelectorAll(".dropdown-item")[1]);
    expect(chosen).toEqual(["Written by"]);
    expect(button.textContent).toBe("Written by");
    expect(container.querySelector(".dropdown-content")).toBeNull();

    fireEvent.click(button);
    fireEvent.mouseDown(container.querySelector(".dropdown-content")!);
    expect(container.querySelector(".dropdown-content")).not.toBeNull();
    fireEvent.mouseDown(container.querySelector("#outside")!);
    expect(container.querySelector(".dropdown-content")).toBeNull();
  });
});

describe("hideTooltipsOnUse", () => {
  it("takes a pressed control's tooltip away until the pointer leaves it", () => {
    const stop = hideTooltipsOnUse();
    const { container } = render(
      <div role="button" title="Add">
        <svg />
      </div>,
    );
    const button = container.firstElementChild!;
    fireEvent.pointerDown(button.firstElementChild!);
    expect(button.getAttribute("title")).toBeNull();
    fireEvent.mouseLeave(button);
    expect(button.getAttribute("title")).toBe("Add");
    stop();
    fireEvent.pointerDown(button);
    expect(button.getAttribute("title")).toBe("Add");
  });
});
