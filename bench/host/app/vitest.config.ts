import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

// Run by startup_bench.sh to write its seed; the same TSL_* build settings
// as the frontend build, so the page reads what is written here.
export default defineConfig({
  root: fileURLToPath(new URL("../../..", import.meta.url)),
  envPrefix: "TSL_",
  test: { include: ["bench/host/app/*.seed.ts"], environment: "node" },
});
