// Builds the frontend into a temporary folder and checks what the host embeds.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { scrambleCharacter } from "../build-settings";
import { firstFrameTable } from "../screens/app/first-frame-table";
import { APP_STORE_PATH } from "../storage/stores";

const configFile = fileURLToPath(new URL("../../vite.config.ts", import.meta.url));
let outDir = "";
let files: string[] = [];

function asset(name: string): Buffer {
  return readFileSync(join(outDir, "assets", name));
}

function findAsset(pattern: RegExp): string {
  const matches = files.filter((name) => pattern.test(name));
  expect(matches, String(pattern)).toHaveLength(1);
  return matches[0];
}

/** Width and height of a PNG or of a lossless WebP. */
function imageSize(bytes: Buffer): { kind: string; width: number; height: number } {
  if (bytes.subarray(0, 8).equals(Buffer.from("89504e470d0a1a0a", "hex"))) {
    return { kind: "png", width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
  }
  if (bytes.toString("latin1", 0, 4) === "RIFF" && bytes.toString("latin1", 8, 16) === "WEBPVP8L") {
    const bits = bytes.readUInt32LE(21);
    return { kind: "webp-lossless", width: (bits & 0x3fff) + 1, height: ((bits >> 14) & 0x3fff) + 1 };
  }
  return { kind: "unknown", width: 0, height: 0 };
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), "tsl-build-"));
  await build({ configFile, logLevel: "silent", build: { outDir, emptyOutDir: true } });
  files = readdirSync(join(outDir, "assets"));
}, 60000);

afterAll(() => {
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe("built page shell", () => {
  it("is the shell the host serves, with one module script, one style sheet and the first views' fonts", () => {
    const html = readFileSync(join(outDir, "index.html"), "utf8").replace(/\n\s*/g, "");
    const hash = "[A-Za-z0-9_-]{8}";
    const shell = new RegExp(
      "^<!doctype html><html lang=\"en\"><head>" +
        "<meta charset=\"UTF-8\" />" +
        "<meta http-equiv=\"Content-Security-Policy\" content=\"[^\"]*connect-src 'self' ipc://localhost [^;\"]+;[^\"]*\" />" +
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />" +
        "<title>Tessolane Screenwriting</title>" +
        `<script type="module" crossorigin src="/assets/index-${hash}\\.js"></script>` +
        `<link rel="stylesheet" crossorigin href="/assets/[a-z]+-${hash}\\.css">` +
        // The faces of the first views load beside the script.
        ["CourierPrime_400Regular", "Rubik_400Regular", "Rubik_700Bold"]
          .map((face) => `<link rel="preload" as="font" type="font/ttf" crossorigin="" href="/assets/${face}-${hash}\\.ttf">`)
          .join("") +
        "</head><body><div id=\"root\"></div></body></html>$",
    );
    expect(html).toMatch(shell);
    for (const ref of html.match(/\/assets\/[^"]+/g)!) expect(files).toContain(ref.slice("/assets/".length));
  });

  it("emits the start-up script and the chunks it loads later, the style sheet, eight fonts, sixteen textures, two logos and the PDF library's colour profile", () => {
    expect(readdirSync(outDir).sort()).toEqual(["assets", "first-frame.json", "index.html"]);
    const scripts = files.filter((name) => name.endsWith(".js"));
    // 27 of the page's own, and the colour profile the PDF library carries.
    expect(files.length - scripts.length).toBe(28);
    expect(files.filter((name) => name.endsWith(".css"))).toHaveLength(1);
    // The editor, the library screen and PDF export load when they are first
    // wanted; the start-up script only names their chunks.
    expect(scripts.map((name) => name.replace(/-[A-Za-z0-9_-]{8}\.js$/, ""))).toEqual(
      expect.arrayContaining(["EditorRoot", "ProfileView", "export-pdf", "index", "pdf-kit"]),
    );
    const startup = asset(findAsset(/^index-.*\.js$/)).toString("utf8");
    for (const [chunk, marker] of [
      [/^export-pdf-.*\.js$/, "CourierPrime-BoldItalic"],
      [/^EditorRoot-.*\.js$/, "unreadable-notice"],
    ] as const) {
      expect(asset(findAsset(chunk)).toString("utf8")).toContain(marker);
      expect(startup).not.toContain(marker);
    }
    for (const name of files) expect(name).toMatch(/^[A-Za-z0-9_-]+-[A-Za-z0-9_-]{8}\.(js|css|ttf|png|svg|icc)$/);
    expect(files.filter((name) => name.endsWith(".ttf"))).toHaveLength(8);
  });

  it("hands the host the first-frame table with this build's store and scramble character", () => {
    const table = JSON.parse(readFileSync(join(outDir, "first-frame.json"), "utf8"));
    expect(table).toEqual(firstFrameTable(APP_STORE_PATH, scrambleCharacter()));
    expect(table.splashColors).toContainEqual(["brown", "#895737"]);
  });

  it("points the style sheet at the eight faces and the default texture", () => {
    const css = asset(findAsset(/\.css$/)).toString("utf8");
    const urls = [...css.matchAll(/url\(([^)]+)\)/g)].map((m) => m[1].replace(/["']/g, ""));
    const fonts = urls.filter((url) => url.endsWith(".ttf"));
    expect(new Set(fonts).size).toBe(8);
    expect(urls).toContain("/assets/" + findAsset(/^concrete-/));
    for (const url of urls) expect(files).toContain(url.replace(/^\/assets\//, ""));
    const faces = [...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map(([, body]) => {
      const value = (name: string) => (body.match(new RegExp(`${name}:\\s*([^;]+)`)) ?? ["", ""])[1].replace(/["']/g, "").trim();
      return `${value("font-family")} ${value("font-style")} ${value("font-weight")}`;
    });
    expect(faces.sort()).toEqual([
      "Courier Prime italic 400", "Courier Prime italic 700", "Courier Prime normal 400", "Courier Prime normal 700",
      "Rubik italic 400", "Rubik italic 700", "Rubik normal 400", "Rubik normal 700",
    ]);
  });

  it.each([
    ["concrete", 400, 400], ["dark-concrete", 400, 400], ["dots", 300, 300], ["dark-dots", 300, 300],
    ["fabric", 288, 384], ["dark-fabric", 350, 259], ["funky-lines", 400, 400], ["dark-funky-lines", 400, 400],
    ["dark-natural", 400, 400], ["spikes", 300, 300], ["dark-spikes", 300, 300], ["terrazzo", 250, 250],
    ["dark-terrazzo", 250, 250], ["waves", 500, 500], ["dark-waves", 500, 500],
  ])("emits the PNG texture %s at %i by %i", (name, width, height) => {
    expect(imageSize(asset(findAsset(new RegExp(`^${name}-[A-Za-z0-9_-]{8}\\.png$`))))).toEqual({ kind: "png", width, height });
  });

  it("emits natural as lossless WebP under a .png name", () => {
    expect(imageSize(asset(findAsset(/^natural-[A-Za-z0-9_-]{8}\.png$/)))).toEqual({ kind: "webp-lossless", width: 400, height: 400 });
  });

  it("emits the two 800 by 250 logos and carries the stripes inside the script", () => {
    for (const name of ["logo-dark", "logo-white"]) {
      const svg = asset(findAsset(new RegExp(`^${name}-`))).toString("utf8");
      expect(svg.startsWith("<?xml")).toBe(true);
      expect(svg).toMatch(/<svg[^>]* width="800" height="250"/);
    }
    const script = asset(findAsset(/^index-.*\.js$/)).toString("utf8");
    const inline = [...script.matchAll(/data:image\/png;base64,([A-Za-z0-9+/=]+)/g)].map((m) => Buffer.from(m[1], "base64"));
    expect(inline.map(imageSize)).toEqual([
      { kind: "png", width: 200, height: 200 },
      { kind: "png", width: 200, height: 200 },
    ]);
    expect(files.some((name) => name.includes("stripes"))).toBe(false);
  });
});
