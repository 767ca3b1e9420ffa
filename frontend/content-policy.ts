// The content security policy of the application's pages, written into the
// page shell at build time: a second wall behind the cleaning of outside
// content. Nothing may load from elsewhere, no script but the bundle runs,
// and the page talks only to the bridge and the web service.

/** The bridge's origin: commands are POSTs to ipc://localhost/<command key>. */
export const BRIDGE_ORIGIN = "ipc://localhost";

/** The policy for a page built against the given web service base address. */
export function contentSecurityPolicy(serviceBaseUrl: string): string {
  const service = new URL(serviceBaseUrl).origin;
  return [
    "default-src 'self'",
    "script-src 'self'",
    // Inline styles are the editor's own (run highlights, page geometry);
    // they cannot load anything past img-src and font-src.
    "style-src 'self' 'unsafe-inline'",
    // Two textures are inline images inside the script; exports are blobs.
    "img-src 'self' data: blob:",
    "font-src 'self' data:",
    `connect-src 'self' ${BRIDGE_ORIGIN} ${service}`,
    "object-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}

/** The page shell with the policy as its first declaration after the charset. */
export function withContentSecurityPolicy(html: string, policy: string): string {
  const charset = /<meta charset="UTF-8"\s*\/?>/i;
  if (!charset.test(html)) throw new Error("the page shell has no charset declaration to follow");
  const attribute = policy.replace(/&/g, "&amp;").replace(/"/g, "&quot;");
  return html.replace(charset, (meta) => `${meta}\n    <meta http-equiv="Content-Security-Policy" content="${attribute}" />`);
}
