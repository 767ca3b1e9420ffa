// The style variables that size every page on screen, from the script's page
// and element settings.
import { CHARACTER_WIDTH_PX } from "../layout/line-measure";
import type { ElementSettingsTable, PageSettings } from "../records/script-settings";
import { pageSize } from "../records/theme-tables";

/** A missing or 0 zoom draws at 100 %. */
export function zoomPercent(pages: Pick<PageSettings, "zoom">): number {
  const zoom = Number(pages.zoom);
  return Number.isFinite(zoom) && zoom !== 0 ? zoom : 100;
}

/**
 * Inches at a zoom in per cent as a px length: 96 × inches, times the zoom,
 * rounded down, divided by 100, so every screen agrees to the hundredth.
 */
export function inchesToPx(inches: number, zoom: number): string {
  return `${Math.floor(96 * inches * zoom) / 100}px`;
}

/** The variables `applyPageGeometry` sets, by name. */
export function pageGeometryVariables(pages: PageSettings, elements: Partial<ElementSettingsTable> | undefined): Record<string, string> {
  const zoom = zoomPercent(pages);
  const size = pageSize(pages.size);
  const px = (inches: number) => inchesToPx(Number(inches), zoom);
  const variables: Record<string, string> = {
    "--zoom-factor": String(zoom / 100),
    "--page-width": px(size.width),
    "--page-height": px(size.height),
    "--page-margin-top": px(pages.marginTop),
    "--page-margin-bottom": px(pages.marginBottom),
    "--page-margin-left": px(pages.marginLeft),
    "--page-margin-right": px(pages.marginRight),
  };
  for (const [name, entry] of Object.entries(elements ?? {})) {
    if (!entry) continue;
    variables[`--${name}-margin-left`] = px(entry.marginLeft);
    variables[`--${name}-margin-right`] = px(entry.marginRight);
  }
  variables["--font-size"] = `${Math.floor(16 * zoom) / 100}px`;
  return variables;
}

/** Sets the page geometry on the element `root`, so it applies to everything drawn inside. */
export function applyPageGeometry(pages: PageSettings, elements: Partial<ElementSettingsTable> | undefined): void {
  const root = document.getElementById("root");
  if (!root) return;
  for (const [name, value] of Object.entries(pageGeometryVariables(pages, elements))) {
    root.style.setProperty(name, value);
  }
  correctAdvance(root, zoomPercent(pages));
}

/** The advance of one character that the line count and the PDF use, at a zoom in per cent. */
export function countedAdvance(zoom: number): number {
  return (CHARACTER_WIDTH_PX * zoom) / 100;
}

/**
 * The letter spacing that turns the advance the page draws into the counted
 * one: a font engine may round advances (whole pixels under hinting) or the
 * font size (to its own fixed point), and a line would then hold another
 * number of characters than the count gives it. "0px" when they agree.
 */
export function advanceCorrection(drawn: number, counted: number): string {
  const difference = counted - drawn;
  return drawn > 0 && Math.abs(difference) > 1e-6 ? `${difference}px` : "0px";
}

// Text of every kind of letter, so that a font with rounded advances is
// corrected by their mean.
const PROBE = "The quick brown fox jumps over the lazy dog. 0123456789 (CONT'D) -- ".repeat(3).slice(0, 200);

/** The advance the page draws Courier Prime with at the current --font-size, measured over 200 characters. */
export function drawnAdvance(root: HTMLElement): number {
  const probe = document.createElement("span");
  probe.textContent = PROBE;
  probe.setAttribute("aria-hidden", "true");
  probe.style.cssText =
    'position:absolute;left:0;top:0;visibility:hidden;white-space:pre;font-family:"Courier Prime";' +
    "font-size:var(--font-size);letter-spacing:0;font-kerning:none;font-variant-ligatures:none;" +
    'font-feature-settings:"kern" 0,"liga" 0,"calt" 0';
  root.appendChild(probe);
  // The text's own extent: a box's width may be snapped to the layout grid.
  const range = document.createRange();
  range.selectNodeContents(probe);
  const width = range.getBoundingClientRect?.().width ?? 0;
  probe.remove();
  return width / PROBE.length;
}

/**
 * Sets --advance-correction on `root` once the page's font is in: measured
 * before, the width would be a fallback font's.
 */
function correctAdvance(root: HTMLElement, zoom: number): void {
  const apply = () => {
    if (zoomPercent({ zoom: currentZoom(root) }) !== zoom) return; // a later zoom measures for itself
    root.style.setProperty("--advance-correction", advanceCorrection(drawnAdvance(root), countedAdvance(zoom)));
  };
  const fonts = (document as Document & { fonts?: FontFaceSet }).fonts;
  if (!fonts) return apply();
  const size = root.style.getPropertyValue("--font-size") || "16px";
  fonts.load(`${size} "Courier Prime"`).then(apply, apply);
}

function currentZoom(root: HTMLElement): number {
  return Number(root.style.getPropertyValue("--zoom-factor")) * 100;
}
