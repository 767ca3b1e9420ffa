// Node transforms that follow edits only. The framework's own registration also
// marks every node of the class changed, so that the new transform runs over
// the whole document at once, and every installed transform with it: on a long
// script that is a walk over thousands of nodes, and a redraw of them all, for
// a transform that has nothing to do with what is already there.
import type { Klass, LexicalEditor, LexicalNode, Transform } from "lexical";

interface KlassTransforms {
  transforms: Set<Transform<LexicalNode>>;
}

interface EditorWithKlassTransforms {
  registerNodeTransformToKlass?: (klass: Klass<LexicalNode>, listener: Transform<LexicalNode>) => KlassTransforms;
}

/**
 * Registers `listener` for nodes of `klass` that later updates change, leaving
 * the document as it is. Falls back to the marking registration where the
 * framework offers no other. Returns the removal.
 */
export function registerEditTransform<T extends LexicalNode>(
  editor: LexicalEditor,
  klass: Klass<T>,
  listener: Transform<T>,
): () => void {
  const register = (editor as unknown as EditorWithKlassTransforms).registerNodeTransformToKlass;
  if (typeof register !== "function") return editor.registerNodeTransform(klass, listener);
  const added = listener as Transform<LexicalNode>;
  const registered = register.call(editor, klass as Klass<LexicalNode>, added);
  return () => {
    registered.transforms.delete(added);
  };
}
