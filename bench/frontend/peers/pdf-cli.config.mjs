// Bundles the PDF export command for timing as a whole process (pdf-peers.sh).
// The document model's modules bring style sheets and assets by address, which
// a command has no use for: the faces are read from the font package.
export default {
  input: { "pdf-cli": "bench/frontend/peers/pdf-cli.ts", "pdf-export": "bench/frontend/peers/pdf-export.ts" },
  platform: "node",
  // Packages load from node_modules as they are: some read data files beside them.
  external: (id) => /^[a-z@]/.test(id) && !/\.(css|ttf|png|svg|webp)(\?[a-z]*)?$/.test(id),
  output: { dir: "build/bench-pdf/cli", entryFileNames: "[name].mjs", chunkFileNames: "[name].mjs", format: "esm" },
  plugins: [
    {
      name: "no-styles",
      resolveId: (source) => (/\.(css|ttf|png|svg|webp)(\?[a-z]*)?$/.test(source) ? `\0asset:${source}.js` : null),
      load: (id) => (id.startsWith("\0asset:") ? `export default ${JSON.stringify(id.slice(7, -3))};` : null),
    },
  ],
};
