// The platform the host runs on, as its page script describes it.

export interface OsInfo {
  eol: string;
  os_type: string;
  platform: string;
  family: string;
  version: string;
  arch: string;
  exe_extension: string;
}

declare global {
  interface Window {
    __HOST_OS_INFO__?: OsInfo;
  }
}

function info(): OsInfo {
  const value = typeof window !== "undefined" ? window.__HOST_OS_INFO__ : undefined;
  if (!value) throw new Error("host platform information is not available");
  return value;
}

/** "linux", "windows", "macos", ... */
export function platform(): string {
  return info().platform;
}
