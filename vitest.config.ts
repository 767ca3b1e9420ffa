import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["frontend/**/*.test.{ts,tsx}", "tests/service/**/*.test.ts"],
    environment: "node",
    testTimeout: 20000,
  },
});
