// Developer log lines of the storage layer; nothing here reaches the user.

/** The text of a failure, whether the host rejected with a text or code threw. */
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}

/** Logs `line` followed by the failure's text. */
export function logFailure(line: string, error: unknown): void {
  console.error(`${line}${line.endsWith(" ") ? "" : " "}${failureText(error)}`);
}
