import type { Klass, LexicalNode } from "lexical";
import { DualDialogueNode } from "./dual-dialogue-node";
import { PageBreakNode } from "./page-break-node";
import { PageNode } from "./page-node";
import { ScreenplayElementNode } from "./screenplay-element-node";

export * from "./children";
export * from "./display-html";
export * from "./dual-dialogue";
export * from "./dual-dialogue-node";
export * from "./dual-dialogue-view";
export * from "./dual-marks";
export * from "./editor-state-json";
export * from "./editor-theme";
export * from "./element-rules";
export * from "./page-break-node";
export * from "./outside-content";
export * from "./outside-styles";
export * from "./page-node";
export * from "./screenplay-element-node";

/** The node classes the editor is configured with: exactly these four. */
export const ScreenplayNodes: readonly Klass<LexicalNode>[] = [PageNode, ScreenplayElementNode, DualDialogueNode, PageBreakNode];
