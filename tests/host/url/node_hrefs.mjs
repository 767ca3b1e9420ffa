// Reads a JSON array of URL texts and prints, as a JSON array, the href that
// Node's URL gives each one, or null where it throws.
import fs from "node:fs";
const inputs = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const hrefs = inputs.map((text) => {
  try {
    return new URL(text).href;
  } catch {
    return null;
  }
});
process.stdout.write(JSON.stringify(hrefs));
