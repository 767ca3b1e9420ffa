// The style variables that size every page on screen, from the script's page
// and element settings.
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
}
