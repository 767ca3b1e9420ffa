import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

// Bundles the stand-in service into one script that Node runs as it is
// (`make run`); the output folder is given on the command line.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  logLevel: "warn",
  build: {
    ssr: fileURLToPath(new URL("./serve.ts", import.meta.url)),
    target: "node18",
    emptyOutDir: true,
    rollupOptions: { output: { entryFileNames: "serve.mjs" } },
  },
});
