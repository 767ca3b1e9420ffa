import { defineConfig, loadEnv } from "vite";
import { fileURLToPath } from "node:url";
import { scrambleCharacterOf, serviceBaseUrlOf } from "./frontend/build-settings";
import { contentSecurityPolicy, withContentSecurityPolicy } from "./frontend/content-policy";
import { FIRST_FRAME_TABLE_FILE, firstFrameTable } from "./frontend/screens/app/first-frame-table";
import { APP_STORE_PATH } from "./frontend/storage/stores";

const root = fileURLToPath(new URL("./frontend", import.meta.url));
const outDir = fileURLToPath(new URL("./dist", import.meta.url));

// The faces the first views draw with, preloaded by the page shell.
const FIRST_VIEW_FONTS = [/^assets\/Rubik_400Regular-[^/]+\.ttf$/, /^assets\/Rubik_700Bold-[^/]+\.ttf$/, /^assets\/CourierPrime_400Regular-[^/]+\.ttf$/];

// Build settings come from TSL_* environment variables at build time; the
// shipped values live in frontend/build-settings.ts.
// Code that start-up never runs (PDF export) is imported dynamically and
// becomes its own chunk, served from the embedded table like any asset; the
// page shell keeps the one entry script.
export default defineConfig(({ mode }) => ({
  root,
  envPrefix: "TSL_",
  base: "/",
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 8000,
    // Scripts load in chunks; the styles stay the page shell's one style sheet.
    cssCodeSplit: false,
  },
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  worker: {
    // The import worker uses the document's node classes, whose module also
    // brings the document's styles; a worker draws nothing, and the page
    // keeps its one style sheet.
    plugins: () => [
      {
        name: "tessolane-no-styles-in-workers",
        enforce: "pre" as const,
        resolveId(source: string) {
          return source.endsWith(".css") ? "\0no-styles-in-workers" : null;
        },
        load(id: string) {
          return id === "\0no-styles-in-workers" ? "export {};" : null;
        },
      },
    ],
  },
  plugins: [
    {
      // The faces the first views draw with are fetched beside the entry
      // script: found through the style sheet, they came only after the first
      // render, and text was laid out again once they arrived.
      name: "tessolane-font-preload",
      apply: "build",
      transformIndexHtml: {
        order: "post",
        handler(_html, context) {
          return Object.keys(context.bundle ?? {})
            .filter((file) => FIRST_VIEW_FONTS.some((face) => face.test(file)))
            .sort()
            .map((file) => ({
              tag: "link",
              attrs: { rel: "preload", as: "font", type: "font/ttf", crossorigin: "", href: `/${file}` },
              injectTo: "head" as const,
            }));
        },
      },
    },
    {
      // The policy's connect-src follows the service address of this build.
      name: "tessolane-content-security-policy",
      apply: "build",
      transformIndexHtml(html: string) {
        const env = loadEnv(mode, root, "TSL_");
        return withContentSecurityPolicy(html, contentSecurityPolicy(serviceBaseUrlOf(env.TSL_SERVICE_URL)));
      },
    },
    {
      // The host paints the window in the splash's colour from its first
      // frame, before the page has loaded, from this table.
      name: "tessolane-first-frame",
      apply: "build",
      generateBundle() {
        const env = loadEnv(mode, root, "TSL_");
        const table = firstFrameTable(APP_STORE_PATH, scrambleCharacterOf(env.TSL_SCRAMBLE_CHAR));
        this.emitFile({ type: "asset", fileName: FIRST_FRAME_TABLE_FILE, source: JSON.stringify(table) });
      },
    },
  ],
}));
