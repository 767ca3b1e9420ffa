// Counts as the screens write them: one page figure for a script wherever it
// is shown, and the singular only for exactly one.

/** A page count to one decimal, without a trailing ".0" (2.75 gives 2.8). */
export function pagesToOneDecimal(pageCount: number): string {
  return String(Math.round((Number(pageCount) || 0) * 10) / 10);
}

/** "1 page", "0 pages", "2 versions": the singular only for exactly one. */
export function countOf(count: number | string, word: string): string {
  return `${count} ${unitFor(count, word)}`;
}

/** The word for a count: "page" for exactly one, "pages" otherwise. */
export function unitFor(count: number | string, word: string): string {
  return Number(count) === 1 ? word : `${word}s`;
}

/** A script's page figure with its word: "1.2 pages", "1 page", "0 pages". */
export function pagesText(pageCount: number): string {
  return countOf(pagesToOneDecimal(pageCount), "page");
}
