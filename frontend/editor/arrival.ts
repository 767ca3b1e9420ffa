// Text that arrives in the script rather than being written there: an
// imported file, or a whole file pasted. The updates that bring it carry this
// tag, so that the day's writing figures can leave it out.
export const ARRIVAL_TAG = "tsl-arrival";

/** A pasted text this long is a file brought in, not a passage written elsewhere: some two pages. */
export const WHOLE_FILE_CHARACTERS = 4000;
