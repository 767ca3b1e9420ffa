// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { ThemeTables } from "../../records/theme-tables";
import { TextureImages } from "../../records/texture-images";
import { applyTheme } from "./theme";
import { decodeTokenPayload, isTokenExpired } from "./token";

const b64url = (text: string) => Buffer.from(text, "utf8").toString("base64url");
const token = (payload: string) => `${b64url('{"alg":"HS256"}')}.${payload}.signature`;

describe("token payload", () => {
  it.each([
    // "?>" and "???" encode to "-" and "_" in base64url; the lengths leave off padding.
    ["url-safe letters", b64url('{"n":"???>>>","exp":1}'), { n: "???>>>", exp: 1 }],
    ["no padding (one missing)", b64url('{"a":12}'), { a: 12 }],
    ["no padding (two missing)", b64url('{"ab":1}'), { ab: 1 }],
    ["padding kept", Buffer.from('{"a":12}').toString("base64").replace(/\+/g, "-").replace(/\//g, "_"), { a: 12 }],
    ["UTF-8 text", b64url('{"name":"Zoë"}'), { name: "Zoë" }],
  ])("decodes a payload with %s", (_, payload, expected) => {
    expect(payload).not.toMatch(/[+/]/);
    expect(decodeTokenPayload(token(payload))).toEqual(expected);
  });

  it("has both url-safe letters in the url-safe case", () => {
    expect(b64url('{"n":"???>>>","exp":1}')).toMatch(/^[^=]*-[^=]*$/);
    expect(b64url('{"n":"???>>>","exp":1}')).toMatch(/_/);
  });

  it.each([
    ["no second part", "onlyone"],
    ["empty second part", "a..c"],
    ["bad base64", "a.@@@.c"],
    ["not JSON", `a.${b64url("not json")}.c`],
    ["JSON but not an object", `a.${b64url("[1,2]")}.c`],
    ["not UTF-8", `a.${Buffer.from([0x7b, 0xff, 0x7d]).toString("base64url")}.c`],
  ])("gives null for %s", (_, text) => {
    expect(decodeTokenPayload(text)).toBeNull();
  });

  const now = 1_800_000_000_000;
  it.each([
    ["unreadable", "garbage", true],
    ["no exp", token(b64url('{"sub":"u"}')), true],
    ["exp 0", token(b64url('{"exp":0}')), true],
    ["exp as text", token(b64url('{"exp":"1900000000"}')), true],
    ["past", token(b64url(`{"exp":${now / 1000 - 1}}`)), true],
    ["exactly now", token(b64url(`{"exp":${now / 1000}}`)), false],
    ["future", token(b64url(`{"exp":${now / 1000 + 3600}}`)), false],
  ])("expiry of a token that is %s", (_, text, expired) => {
    expect(isTokenExpired(text, now)).toBe(expired);
  });
});

describe("theme variables", () => {
  const variables = () => {
    const style = document.documentElement.style;
    return Object.fromEntries(
      ["--primary", "--primary-dark", "--primary-light", "--white", "--gray", "--black", "--background-image"].map(
        (name) => [name, style.getPropertyValue(name)],
      ),
    );
  };

  it.each([
    ["light", "blue", false, "waves", { "--white": "#FFF", "--gray": "#474350", "--black": "#000" }],
    ["dark", "blue", true, "darkWaves", { "--white": "#333", "--gray": "#FFF", "--black": "#FFF" }],
  ])("%s theme", (_, colour, dark, texture, surfaces) => {
    applyTheme(colour, dark, texture);
    expect(variables()).toEqual({
      "--primary": "#2D7DD2",
      "--primary-dark": "#0F4885",
      "--primary-light": "#5797DB",
      ...surfaces,
      "--background-image": `url("${TextureImages[texture as "waves"]}")`,
    });
  });

  it("takes the first colour for an unknown name and no picture for an unknown texture", () => {
    applyTheme("no-such-colour", false, "logoWhite");
    const first = ThemeTables.colors[0];
    expect(variables()).toMatchObject({
      "--primary": first.primary,
      "--primary-dark": first.primaryDark,
      "--primary-light": first.primaryLight,
      "--background-image": "none",
    });
  });
});
