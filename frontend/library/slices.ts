// Long lists worked through in slices, with the page's own work in between:
// a library of thousands of entries never holds up a frame with all of them.

// Each item is mostly a round trip to the host, whose start costs the page
// about 0.2 ms: 25 keep a slice's task near 5 ms, far inside a frame.
const SLICE = 25;

/** A promise that settles in a task of its own, after what the page has waiting. */
export const nextTask = (): Promise<void> => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** `work` on every item, a slice at a time (the slice's items together), results in order. */
export async function inSlices<T, R>(items: readonly T[], work: (item: T) => Promise<R>): Promise<R[]> {
  const out: R[] = [];
  for (let start = 0; start < items.length; start += SLICE) {
    if (start > 0) await nextTask();
    out.push(...(await Promise.all(items.slice(start, start + SLICE).map(work))));
  }
  return out;
}
