// Every request to the web service has bounded waits and a bounded answer: a
// service that accepts a connection and never answers, or answers without
// end, must not hold the writer's screen. A request past a limit fails the
// way a lost connection does, with a text of its own.

export interface AnswerLimits {
  /** Until the status and headers have arrived. */
  firstAnswerMs: number;
  /** Until the whole body has arrived, counted from the start. */
  wholeAnswerMs: number;
  /** Bytes of body, after any transfer decoding. */
  maxBytes: number;
}

// A whole screenplay is the largest answer: some 20 kB a page.
export const ANSWER_LIMITS: Readonly<AnswerLimits> = Object.freeze({
  firstAnswerMs: 10_000,
  wholeAnswerMs: 30_000,
  maxBytes: 32 * 1024 * 1024,
});

export const NO_ANSWER_TEXT = "The web service did not answer in time";
export const TOO_LARGE_TEXT = "The web service's answer was too large";

export interface TextAnswer {
  status: number;
  ok: boolean;
  text: string;
}

async function readBody(response: Response, maxBytes: number, tooLarge: () => never): Promise<string> {
  const declared = Number(response.headers.get("Content-Length") ?? NaN);
  if (declared > maxBytes) tooLarge();
  if (!response.body) {
    const text = await response.text();
    if (text.length > maxBytes) tooLarge();
    return text;
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let received = 0;
  let text = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (received > maxBytes) {
      reader.cancel().catch(() => {});
      tooLarge();
    }
    text += decoder.decode(value, { stream: true });
  }
  return text + decoder.decode();
}

/** Sends the request and reads the whole answer as text, within the limits. */
export async function fetchWithinLimits(url: string, init: RequestInit, limits: AnswerLimits = ANSWER_LIMITS): Promise<TextAnswer> {
  const controller = new AbortController();
  let stopped: string | null = null;
  // Settles the wait even where an aborted read would not end by itself.
  const aborted = new Promise<never>((_, reject) => {
    controller.signal.addEventListener("abort", () => reject(new TypeError(stopped ?? NO_ANSWER_TEXT)));
  });
  const stop = (text: string) => {
    stopped ??= text;
    controller.abort();
  };
  const tooLarge = (): never => {
    stop(TOO_LARGE_TEXT);
    throw new TypeError(TOO_LARGE_TEXT);
  };
  const firstTimer = setTimeout(() => stop(NO_ANSWER_TEXT), limits.firstAnswerMs);
  const wholeTimer = setTimeout(() => stop(NO_ANSWER_TEXT), limits.wholeAnswerMs);
  const answer = (async (): Promise<TextAnswer> => {
    const response = await fetch(url, { ...init, signal: controller.signal });
    clearTimeout(firstTimer);
    const text = await readBody(response, limits.maxBytes, tooLarge);
    return { status: response.status, ok: response.ok, text };
  })();
  try {
    return await Promise.race([answer, aborted]);
  } catch (error) {
    // The abort's own error says nothing about why.
    if (stopped !== null) throw new TypeError(stopped);
    throw error;
  } finally {
    clearTimeout(firstTimer);
    clearTimeout(wholeTimer);
    answer.catch(() => {});
  }
}
