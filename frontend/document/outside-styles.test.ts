// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { cleanOutsideContent } from "./outside-content";
import { cleanElementStyles, cleanRunStyle } from "./outside-styles";

const LIT = "background-color: #BE7C4D;color: #FFF;";

describe("cleanRunStyle", () => {
  it.each([
    ["the highlight as the editor writes it", LIT, LIT],
    ["nothing", "", ""],
    ["not a text", 42, ""],
    ["another spelling of the same", "COLOR:#fff ; Background-Color :  #be7c4d", "color: #fff;background-color: #be7c4d;"],
    ["a property given twice", "color: #FFF;color: #000;", "color: #000;"],
    ["a command through url()", "background:url(ipc://localhost/plugin:window%7Cclose)", ""],
    ["a beacon beside the highlight", `${LIT}background-image:url(http://127.0.0.1:9/b)`, LIT],
    ["image-set()", 'color: #FFF;background-image: image-set("http://x/a.png" 1x)', "color: #FFF;"],
    ["@import", "@import url(http://x/s.css);color: #FFF;", "color: #FFF;"],
    ["expression()", "color: expression(alert(1))", ""],
    ["an escape that spells url", "background-color: \\75 rl(http://x)", ""],
    ["an escaped semicolon", "color: #FFF\\;background:url(http://x)", ""],
    ["a comment inside a value", "color: /**/#FFF", ""],
    ["a colour the editor does not write", "color: red;background-color: rgb(1,2,3)", ""],
    ["!important", "color: #FFF !important", ""],
    ["a property the editor does not write", "font-size: 90px;position: fixed;color: #FFF;", "color: #FFF;"],
  ])("%s", (_name, style, expected) => {
    expect(cleanRunStyle(style)).toBe(expected);
  });
});

describe("cleanElementStyles", () => {
  it.each([
    ["a custom element's styles", { topMargin: 1, align: "center", marginLeft: 1.5, marginRight: 0 }, { topMargin: 1, align: "center", marginLeft: 1.5, marginRight: 0 }],
    ["a split half", { topMargin: 0, isSplit: true, split: "post" }, { topMargin: 0, isSplit: true, split: "post" }],
    ["margins written as numbers in text", { marginLeft: " 2.5 ", marginRight: "-1" }, { marginLeft: 2.5, marginRight: -1 }],
    [
      "values that would inject style text",
      { align: "left;background:url(http://x)", marginLeft: "1) url(http://x", marginRight: Infinity, topMargin: "1", split: "x" },
      {},
    ],
    ["keys the editor does not write", { topMargin: 1, background: "url(http://x)", __proto__x: 1 }, { topMargin: 1 }],
    ["not a record", "align: left", {}],
  ])("%s", (_name, styles, expected) => {
    expect(cleanElementStyles(styles)).toEqual(expected);
  });
});

describe("cleanOutsideContent", () => {
  it("cleans run styles, element styles and display HTML at any depth and keeps everything else", () => {
    const hostile = "background:url(ipc://localhost/plugin:process%7Crestart)";
    const content = [
      {
        children: [
          { format: 1, style: `${LIT}${hostile}`, text: "Kept", type: "text" },
          { type: "linebreak" },
        ],
        type: "screenplay_element",
        element: "custom",
        notes: [{ id: "1", text: "note with style: url(x) in its words" }],
        styles: { align: "right", marginLeft: "1);background:url(http://x)" },
      },
      {
        type: "dual_dialogue",
        screenplayElements: [{ element: "character", html: `<span style="${hostile}">ANN</span><img src="ipc://localhost/plugin:window%7Cclose">` }],
        screenplayElementsJSON: [{ children: [{ format: 0, style: hostile, text: "ANN", type: "text" }], type: "screenplay_element", element: "character" }],
      },
    ];
    expect(cleanOutsideContent(content)).toEqual([
      {
        children: [{ format: 1, style: LIT, text: "Kept", type: "text" }, { type: "linebreak" }],
        type: "screenplay_element",
        element: "custom",
        notes: [{ id: "1", text: "note with style: url(x) in its words" }],
        styles: { align: "right" },
      },
      {
        type: "dual_dialogue",
        screenplayElements: [{ element: "character", html: "<span>ANN</span>" }],
        screenplayElementsJSON: [{ children: [{ format: 0, style: "", text: "ANN", type: "text" }], type: "screenplay_element", element: "character" }],
      },
    ]);
    // The input is left as it was.
    expect(content[0].children?.[0].style).toContain("url(");
  });
});
