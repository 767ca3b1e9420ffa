import { describe, expect, it } from "vitest";
import { formatShortDateTime } from "./date-format";

// Local times, so the table holds whatever the machine's time zone.
const local = (h: number, m: number, year = 2025) => new Date(year, 0, 5, h, m).toISOString();

describe("formatShortDateTime", () => {
  it.each([
    ["midnight", local(0, 5), "1/5/25 12:05 AM"],
    ["noon", local(12, 0), "1/5/25 12:00 PM"],
    ["afternoon", local(15, 7), "1/5/25 3:07 PM"],
    ["last minute of the morning", local(11, 59), "1/5/25 11:59 AM"],
    ["a year ending in zero", local(9, 30, 2030), "1/5/30 9:30 AM"],
  ])("%s", (_, text, expected) => {
    expect(formatShortDateTime(text)).toBe(expected);
  });

  it.each(["", "not a date", "2025-13-45T99:00"])("gives ??? for %j", (text) => {
    expect(formatShortDateTime(text)).toBe("???");
  });
});
