// The handlers behind the element bar, the formatting widget and the editor's
// own keys. Each runs inside an editor update; the page flow repairs the
// layout afterwards.
import { $getSelectionStyleValueForProperty, $patchStyleText } from "@lexical/selection";
import {
  $addUpdateTag,
  $getSelection,
  $isNodeSelection,
  $isRangeSelection,
  $isTextNode,
  HISTORY_PUSH_TAG,
  type LexicalNode,
  type TextFormatType,
} from "lexical";
import {
  $createPageBreakNode,
  $createScreenplayElementNode,
  $isDualDialogueNode,
  $isPageBreakNode,
  $isScreenplayElementNode,
} from "../document";
import { isScreenplayElementName } from "../records/element-name";
import { colorOrFirst } from "../records/theme-tables";
import type { SetElementPayload, TextStylePayload } from "./commands";
import { $isAtDocumentStart, $selectedNodesInOrder, elementOfFocus } from "./selection";

/** SET_ELEMENT: sets the type of an element (or cycles it), or turns a page break into an element. */
export function $setElement({ element, node, direction = 1 }: SetElementPayload): boolean {
  if (element === "dual_dialogue" || $isDualDialogueNode(node)) return false;
  let target: LexicalNode | null | undefined = node;
  if (!target) {
    const selection = $getSelection();
    if ($isRangeSelection(selection)) {
      selection.anchor.set(selection.focus.key, selection.focus.offset, selection.focus.type);
      target = elementOfFocus(selection);
    } else if ($isNodeSelection(selection)) {
      target = $selectedNodesInOrder(selection)[0];
    } else {
      return false;
    }
  }
  const type = isScreenplayElementName(element) ? element : undefined;
  if ($isScreenplayElementNode(target)) {
    if (type) target.setElement(type);
    else target.toggleElement(direction);
    // Counts the element's lines again for its new type.
    const first = target.getFirstChild();
    if ($isTextNode(first)) first.markDirty();
    // The undo history would take the unchanged run for the whole change and
    // fold it into the previous step; a new type is a step of its own.
    $addUpdateTag(HISTORY_PUSH_TAG);
  } else if ($isPageBreakNode(target)) {
    const replacement = $createScreenplayElementNode(type ?? "action");
    target.replace(replacement);
    replacement.selectEnd();
  }
  return true;
}

/** INSERT_PAGE_BREAK: a break after the current node, the caret after it; an empty element is replaced by it. */
export function $insertPageBreak(): boolean {
  const selection = $getSelection();
  let current: LexicalNode | null;
  if ($isRangeSelection(selection)) {
    const focus = selection.focus.getNode();
    current = $isTextNode(focus) ? focus.getParent() : focus;
  } else if ($isNodeSelection(selection)) {
    const nodes = $selectedNodesInOrder(selection);
    if (nodes.length === 0) return false;
    current = nodes[nodes.length - 1];
  } else {
    return false;
  }
  if (current === null) return false;
  const pageBreak = $createPageBreakNode(2);
  current.insertAfter(pageBreak);
  if (current.getTextContent() === "") current.remove();
  // The writer goes on typing on the new page: the caret goes into the empty
  // element after the break, made as Enter on a selected block makes one.
  const next = pageBreak.getNextSibling();
  const typeInto = $isScreenplayElementNode(next) && next.getTextContentSize() === 0 ? next : $createScreenplayElementNode("action");
  if (typeInto !== next) pageBreak.insertAfter(typeInto);
  typeInto.selectStart();
  return true;
}

/** APPLY_TEXT_STYLE: lays the properties over the selected text (or the text typed next). */
export function $applyTextStyle(properties: TextStylePayload): void {
  const selection = $getSelection();
  if ($isRangeSelection(selection)) $patchStyleText(selection, properties);
}

/**
 * The style the highlight key applies to the current range selection: the
 * highlight removed when the selection is highlighted throughout in one
 * colour, else the given colour; null without a range selection.
 */
export function $highlightToggle(highlightColor: string | undefined): TextStylePayload | null {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) return null;
  const current = $getSelectionStyleValueForProperty(selection, "background-color", "");
  if (current.trim() !== "") return { "background-color": "", color: "" };
  return { "background-color": colorOrFirst(highlightColor ?? "").primary, color: "#FFF" };
}

/** Enter on selected nodes: a new empty action after the first of them, with the caret in it. */
export function $enterOnNodeSelection(event: KeyboardEvent | null): boolean {
  const selection = $getSelection();
  if (!$isNodeSelection(selection)) return false;
  const first = $selectedNodesInOrder(selection)[0];
  if (!first) return false;
  event?.preventDefault();
  const action = $createScreenplayElementNode("action");
  first.insertAfter(action);
  action.selectStart();
  return true;
}

/** Text formats toggle on a range selection only. */
export function $formatText(format: TextFormatType): boolean {
  const selection = $getSelection();
  if (!$isRangeSelection(selection)) return false;
  selection.formatText(format);
  return true;
}

/** Backspace at the very start of the document would only break the first page. */
export function $backspaceAtDocumentStart(event: KeyboardEvent | null): boolean {
  const selection = $getSelection();
  if (!$isRangeSelection(selection) || !$isAtDocumentStart(selection)) return false;
  event?.preventDefault();
  return true;
}
