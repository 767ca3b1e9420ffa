import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { contentSecurityPolicy, withContentSecurityPolicy } from "./content-policy";

function directives(policy: string): Map<string, string[]> {
  return new Map(policy.split("; ").map((directive) => {
    const [name, ...sources] = directive.split(" ");
    return [name, sources];
  }));
}

describe("content security policy", () => {
  it("lets the page connect to the bridge and the service origin of its build, and run only its own script", () => {
    const policy = directives(contentSecurityPolicy("http://127.0.0.1:8123/api"));
    expect(policy.get("connect-src")).toEqual(["'self'", "ipc://localhost", "http://127.0.0.1:8123"]);
    expect(policy.get("script-src")).toEqual(["'self'"]);
    expect(policy.get("img-src")).toEqual(["'self'", "data:", "blob:"]);
    expect(policy.get("font-src")).toEqual(["'self'", "data:"]);
    expect(policy.get("object-src")).toEqual(["'none'"]);
    expect(directives(contentSecurityPolicy("https://api.tessolane.app")).get("connect-src")).toContain("https://api.tessolane.app");
  });

  it("goes into the page shell right after the charset, before anything loads", () => {
    const shell = readFileSync(new URL("./index.html", import.meta.url), "utf8");
    const html = withContentSecurityPolicy(shell, `default-src 'self'; connect-src "x" & y`);
    const head = html.slice(html.indexOf("<head>"));
    const lines = head.split("\n").map((line) => line.trim());
    expect(lines[1]).toBe('<meta charset="UTF-8" />');
    expect(lines[2]).toBe(`<meta http-equiv="Content-Security-Policy" content="default-src 'self'; connect-src &quot;x&quot; &amp; y" />`);
    expect(html.indexOf("Content-Security-Policy")).toBeLessThan(html.indexOf("<script"));
    expect(() => withContentSecurityPolicy("<html></html>", "x")).toThrow();
  });
});
