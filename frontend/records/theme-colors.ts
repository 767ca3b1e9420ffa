// The theme colours as plain rows (name, primary, primary dark, primary
// light), first row first. Nothing here imports anything: the build reads
// these rows too, to hand the host the splash colour of each theme.
export const THEME_COLOR_ROWS: readonly (readonly [name: string, primary: string, primaryDark: string, primaryLight: string])[] = [
  ["magenta", "#AB3B73", "#80124A", "#BC628F"],
  ["yellow", "#E09F3E", "#B37820", "#E6B265"],
  ["brown", "#BE7C4D", "#895737", "#CB9671"],
  ["blue", "#2D7DD2", "#0F4885", "#5797DB"],
  ["green", "#5dA75C", "#338040", "#7DB97D"],
  ["gray", "#A1A1A1", "#4F4F4F", "#B4B4B4"],
  ["purple", "#7852a9", "#442b66", "#9173b9"],
  ["dust", "#917c6f", "#645348", "#a7968c"],
  ["red", "#b74848", "#842525", "#c56d6d"],
  ["pthalo", "#5e9d8b", "#3c654d", "#7eb1a2"],
  ["orange", "#e48051", "#ae5432", "#e99974"],
  ["olive", "#878843", "#4f502b", "#9fa069"],
  ["iron", "#5A5F68", "#383C43", "#7A808A"],
  ["aqua", "#5C7D7B", "#3C5350", "#7A9B98"],
  ["cobalt", "#2654A4", "#1A3A6E", "#5276BA"],
  ["vermilion", "#C74427", "#97301f", "#D26952"],
  ["blush", "#C97D85", "#8A5158", "#D5989E"],
  ["pine", "#2D5A3E", "#1B3A28", "#547D65"],
  ["indigo", "#4C3C88", "#2F2459", "#7364A1"],
  ["amber", "#D27D2C", "#95551B", "#DC9859"],
  ["cerulean", "#2F7CAB", "#1C5173", "#5897C1"],
  ["mulberry", "#8B436F", "#5D2B4A", "#A0668D"],
  ["sage", "#A2B48C", "#6D7A5E", "#B6C5A8"],
];
