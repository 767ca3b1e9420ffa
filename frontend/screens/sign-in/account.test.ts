import { afterEach, describe, expect, it, vi } from "vitest";
import { failureMessage, findStoredUser, initialOf, newAccountPageUrl, RequestFailure, tokenOfDeepLink, userFolderId } from "./account";

afterEach(() => vi.unstubAllEnvs());

describe("sign-in helpers", () => {
  it.each([
    [["tessolane-auth://signin?token=a.b.c"], "a.b.c"],
    [["tessolane-auth://signin?other=1&token=a%2Bb%3D%3D"], "a+b=="],
    [["tessolane-auth://signin?token=a+b"], "a b"],
    [["tessolane-auth://signin?token="], null],
    [["tessolane-auth://signin"], null],
    [["no scheme?token=x"], null],
    [["tessolane-auth://x", "tessolane-auth://y?token=second"], null],
    [[], null],
    ["tessolane-auth://signin?token=not-a-list", null],
  ])("reads the token of the first link of %j", (payload, token) => {
    expect(tokenOfDeepLink(payload)).toBe(token);
  });

  it.each(["", ".", "..", "a/b", "..\\x", "a\0b", null, {}])("refuses %j as a user folder", (id) => {
    expect(() => userFolderId(id)).toThrow(RequestFailure);
  });

  it("takes ids that are one folder name, numbers included", () => {
    expect(userFolderId("6a1f-uuid")).toBe("6a1f-uuid");
    expect(userFolderId(42)).toBe("42");
  });

  it("shows a failure's own text, or the fixed text when it has none", () => {
    expect(failureMessage(new TypeError("Load failed"))).toBe("Load failed");
    expect(failureMessage(new RequestFailure(""))).toBe("Error completing request");
    expect(failureMessage("host said no")).toBe("host said no");
    expect(failureMessage(undefined)).toBe("Error completing request");
  });

  it("matches e-mails without regard to case, first in list order, and takes whole first characters", () => {
    const users = [
      { id: "1", email: "A@x.org", name: "Ann" },
      { id: "2", email: "a@X.org", name: "Al" },
    ];
    expect(findStoredUser(users, "a@x.ORG")?.id).toBe("1");
    expect(findStoredUser(users, "b@x.org")).toBeUndefined();
    expect(initialOf("😀 Smiley")).toBe("😀");
    expect(initialOf("")).toBe("");
  });

  it("puts the e-mail into the account page address as one query value", () => {
    vi.stubEnv("TSL_SERVICE_URL", "https://service.example/");
    expect(newAccountPageUrl("a+b&c=d@x.org")).toBe("https://service.example/new-account?user_email=a%2Bb%26c%3Dd%40x.org");
  });
});
