import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Run by tests/e2e/run.sh, which provides the display and the executable.
// One scenario at a time: they share the display, and each starts its own
// application.
export default defineConfig({
  root: fileURLToPath(new URL("../..", import.meta.url)),
  // The same TSL_* build settings as the frontend build, so the suite reads
  // the stores with the scramble character the page writes them with.
  envPrefix: "TSL_",
  test: {
    include: ["tests/e2e/scenarios/**/*.e2e.ts"],
    environment: "node",
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
