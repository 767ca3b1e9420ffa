// Long lists worked through in slices, with the page's own work in between:
// a library of thousands of entries never holds up a frame with all of them.

const SLICE = 100;
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** `work` on every item, a slice at a time (the slice's items together), results in order. */
export async function inSlices<T, R>(items: readonly T[], work: (item: T) => Promise<R>): Promise<R[]> {
  const out: R[] = [];
  for (let start = 0; start < items.length; start += SLICE) {
    if (start > 0) await nextTask();
    out.push(...(await Promise.all(items.slice(start, start + SLICE).map(work))));
  }
  return out;
}
