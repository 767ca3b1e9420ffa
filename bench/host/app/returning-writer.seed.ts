// Writes the data folder of a returning writer: one user working on this
// machine alone, with the generated 120-page script open in the editor.
// Run by startup_bench.sh through vitest, with SEED_DIR naming the folder.
import { it } from "vitest";
import { featureScriptJSON } from "../../../frontend/tests/fixtures/feature-script";
import { seedOfflineUser } from "../../../tests/e2e/lib/app-data";

it("seeds a returning writer", () => {
  const dir = process.env.SEED_DIR;
  if (!dir) throw new Error("SEED_DIR is not set");
  seedOfflineUser(dir, { document: featureScriptJSON() });
});
