// The memory of the application's web process (WebKitWebProcess, a child of
// the application), read from /proc.
import { readFileSync, readdirSync } from "node:fs";

function parentOf(pid: number): number | null {
  try {
    // The command name may hold spaces and parentheses: the fields follow the last ")".
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return null;
  }
}

function commandOf(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

/** The web process among the descendants of the application's process. */
export function findWebProcess(appPid: number): number {
  const pids = readdirSync("/proc").filter((name) => /^\d+$/.test(name)).map(Number);
  const descends = (pid: number) => {
    for (let at: number | null = pid, steps = 0; at !== null && at > 1 && steps < 16; at = parentOf(at), steps++) {
      if (at === appPid) return true;
    }
    return false;
  };
  // The kernel keeps 15 characters of the name: "WebKitWebProces".
  const found = pids.filter((pid) => commandOf(pid).startsWith("WebKitWebProces") && descends(pid));
  if (found.length === 0) throw new Error(`no web process under the application (${appPid})`);
  return Math.max(...found);
}

export interface ProcessMemory {
  /** Resident set, in kB. */
  rss: number;
  /** Resident pages of its own (shared libraries and other processes aside), in kB. */
  own: number;
}

export function memoryOf(pid: number): ProcessMemory {
  const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? NaN);
  return { rss: field("Rss"), own: field("Private_Clean") + field("Private_Dirty") };
}

export const mb = (kb: number) => `${(kb / 1024).toFixed(0)} MB`;
