// @vitest-environment jsdom
import { $getRoot, createEditor, type LexicalEditor } from "lexical";
import { describe, expect, it } from "vitest";
import { EditorTheme } from "./editor-theme";
import { ScreenplayNodes } from "./index";
import { $createPageNode, type PageNode } from "./page-node";
import type { ScreenplayElementNode } from "./screenplay-element-node";
import { $element, update } from "./test-editor";

function shownEditor(): { editor: LexicalEditor; root: HTMLElement } {
  const root = document.createElement("div");
  root.contentEditable = "true";
  document.body.append(root);
  const editor = createEditor({ nodes: [...ScreenplayNodes], theme: EditorTheme, onError: (error) => { throw error; } });
  editor.setRootElement(root);
  return { editor, root };
}

/** The page's spans and element classes, in the order they stand in the page. */
function pageView(root: HTMLElement, index = 0): string[] {
  const page = root.querySelectorAll(":scope > .page")[index] as HTMLElement;
  return [
    page.className,
    ...Array.from(page.children).map((child) =>
      child.tagName === "SPAN" ? `${child.className}=${child.textContent}` : child.className,
    ),
  ];
}

function $firstPage(): PageNode {
  return $getRoot().getFirstChild() as PageNode;
}

describe("page display", () => {
  it.each([
    ["page 1 shows no number", 1, false, "", false, ["page", "pageNum="]],
    ["page 12 shows its number and a full stop", 12, false, "", false, ["page", "pageNum=12."]],
    ["a continued speech of JANE", 2, true, "JANE", false, ["page splitTop", "pageNum=2.", "contd=JANE (CONT'D)"]],
    ["a cue that already says CONT'D", 3, true, "JANE (CONT'D)", false, ["page splitTop", "pageNum=3.", "contd=JANE (CONT'D)"]],
    ["an empty cue", 4, true, "", true, ["page splitTop", "pageNum=4.", "contd= (CONT'D)", "more=(MORE)"]],
  ] as const)("%s", (_name, number, splitTop, cue, splitBottom, view) => {
    const { editor, root } = shownEditor();
    update(editor, () => {
      $getRoot().clear().append($createPageNode(number, 0, splitTop, splitBottom, cue).append($element("action", "x")));
    });
    expect(pageView(root)).toEqual([...view, "editor-element action"]);
    for (const span of root.querySelectorAll("span.pageNum, span.contd, span.more")) {
      expect((span as HTMLElement).contentEditable).toBe("false");
    }
  });

  it("rewrites its spans and class as the page changes, keeping the elements after them", () => {
    const { editor, root } = shownEditor();
    update(editor, () => $getRoot().clear().append($createPageNode(1).append($element("character", "JANE"))));
    update(editor, () => $firstPage().setNumber(2).splitTop(true, "JANE").splitBottom(true));
    expect(pageView(root)).toEqual(["page splitTop", "pageNum=2.", "contd=JANE (CONT'D)", "more=(MORE)", "editor-element character"]);
    update(editor, () => {
      $firstPage().splitTop(true, "BOB");
      $firstPage().append($element("dialogue", "Hi."));
    });
    expect(pageView(root)).toEqual([
      "page splitTop", "pageNum=2.", "contd=BOB (CONT'D)", "more=(MORE)", "editor-element character", "editor-element dialogue",
    ]);
    update(editor, () => $firstPage().splitTop(false).splitBottom(false));
    expect(pageView(root)).toEqual(["page", "pageNum=2.", "editor-element character", "editor-element dialogue"]);
    update(editor, () => $firstPage().splitBottom(true));
    expect(pageView(root)).toEqual(["page", "pageNum=2.", "more=(MORE)", "editor-element character", "editor-element dialogue"]);
  });
});

describe("element display", () => {
  it("swaps the type class and draws a custom element's own layout", () => {
    const { editor, root } = shownEditor();
    update(editor, () => $getRoot().clear().append($createPageNode(1).append($element("action", "x"))));
    const element = () => root.querySelector(".page > div") as HTMLElement;
    const $node = () => $firstPage().getFirstChild() as ScreenplayElementNode;

    update(editor, () => $node().setElement("scene"));
    expect(element().className).toBe("editor-element scene");

    update(editor, () => $node().setElement("custom").setStyle({ align: "right", marginLeft: 0.5, topMargin: 0 }));
    expect(element().className).toBe("editor-element custom");
    expect([element().style.textAlign, element().style.marginTop, element().style.marginLeft, element().style.marginRight]).toEqual([
      "right",
      "0px",
      "calc(var(--base-inch) * var(--zoom-factor) * 0.5)",
      "calc(var(--base-inch) * var(--zoom-factor) * 0)",
    ]);

    update(editor, () => $node().setElement("dialogue"));
    expect(element().className).toBe("editor-element dialogue");
    expect(element().getAttribute("style") ?? "").toBe("");
  });

  it("marks lyric lines with the lyric class, when drawn and as the mark comes and goes", () => {
    const { editor, root } = shownEditor();
    update(editor, () => $getRoot().clear().append($createPageNode(1).append($element("dialogue", "La la").setStyle({ lyric: true }), $element("dialogue", "Said."))));
    const classes = () => Array.from(root.querySelectorAll(".page > div"), (dom) => dom.className);
    expect(classes()).toEqual(["editor-element dialogue lyric", "editor-element dialogue"]);
    update(editor, () => ($firstPage().getFirstChild() as ScreenplayElementNode).setStyle({ lyric: false }));
    expect(classes()).toEqual(["editor-element dialogue", "editor-element dialogue"]);
    update(editor, () => ($firstPage().getLastChild() as ScreenplayElementNode).setStyle({ lyric: true }));
    expect(classes()).toEqual(["editor-element dialogue", "editor-element dialogue lyric"]);
  });
});
