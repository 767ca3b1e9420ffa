// What the editor draws with besides its code and script: the faces of its
// headings and widgets and the theme's texture. Found through the style
// sheet they arrive while the script's pages are laid out, and every page
// is laid out again when a face comes in; asked for here, they load while
// the editor's code and the script are read.
import { themeTexture } from "./theme";

export const EDITOR_FACES = ['700 16px "Courier Prime"', '700 16px "Rubik"', 'italic 700 16px "Rubik"'];

/** Starts loading the editor's faces and the texture named by the theme. Never throws. */
export function preloadEditorLook(backgroundImage: string): void {
  for (const face of EDITOR_FACES) document.fonts?.load(face).catch(() => {});
  const texture = themeTexture(backgroundImage);
  if (texture) new Image().src = texture;
}
