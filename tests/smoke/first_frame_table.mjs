// Reads the build's first-frame table for the scripts that watch the first
// frames (the window smoke test and the first-frame benchmark).
//   node first_frame_table.mjs colour <table> [theme colour]
//     prints the splash colour of a theme colour (the default theme's without one)
//   node first_frame_table.mjs seed <table> <data folder> <theme colour>
//     writes an application store that keeps a dark sign-in theme of that
//     colour, scrambled as the page stores it
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [command, tablePath, ...rest] = process.argv.slice(2);
const table = JSON.parse(readFileSync(tablePath, "utf8"));

if (command === "colour") {
  const name = rest[0] || table.defaultTheme.themeColor;
  const row = table.splashColors.find(([n]) => n === name) ?? table.splashColors[0];
  console.log(row[1]);
} else if (command === "seed") {
  const [folder, themeColor] = rest;
  const code = table.scrambleCharacter.charCodeAt(0);
  const scramble = (text) => [...text].map((c) => String.fromCharCode(c.charCodeAt(0) ^ code)).join("");
  const entries = {};
  for (const [key, value] of Object.entries({ themeColor, darkMode: true, backgroundImage: "darkDots" })) {
    entries[scramble(key)] = scramble(JSON.stringify(value));
  }
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, table.store), JSON.stringify(entries, null, 2));
} else {
  console.error("usage: first_frame_table.mjs colour <table> [theme colour] | seed <table> <data folder> <theme colour>");
  process.exit(2);
}
