import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Run by bench/e2e/run.sh through tests/e2e/run.sh (display, executable).
export default defineConfig({
  root: fileURLToPath(new URL("../..", import.meta.url)),
  envPrefix: "TSL_",
  test: {
    include: ["bench/e2e/**/*.e2e.ts"],
    environment: "node",
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 300_000,
    hookTimeout: 60_000,
  },
});
