// Texture and logo names to image URLs. The files are served assets with
// hashed names; the two stripes textures travel inside the script.
import concrete from "../assets/textures/concrete.png";
import darkConcrete from "../assets/textures/dark-concrete.png";
import darkDots from "../assets/textures/dark-dots.png";
import darkFabric from "../assets/textures/dark-fabric.png";
import darkFunkyLines from "../assets/textures/dark-funky-lines.png";
import darkNatural from "../assets/textures/dark-natural.png";
import darkSpikes from "../assets/textures/dark-spikes.png";
import darkStripes from "../assets/textures/dark-stripes.png?inline";
import darkTerrazzo from "../assets/textures/dark-terrazzo.png";
import darkWaves from "../assets/textures/dark-waves.png";
import dots from "../assets/textures/dots.png";
import fabric from "../assets/textures/fabric.png";
import funkyLines from "../assets/textures/funky-lines.png";
import logoDark from "../assets/logos/logo-dark.svg";
import logoWhite from "../assets/logos/logo-white.svg";
import natural from "../assets/textures/natural.png";
import spikes from "../assets/textures/spikes.png";
import stripes from "../assets/textures/stripes.png?inline";
import terrazzo from "../assets/textures/terrazzo.png";
import waves from "../assets/textures/waves.png";

export type TextureName =
  | "concrete"
  | "natural"
  | "funkyLines"
  | "fabric"
  | "dots"
  | "stripes"
  | "terrazzo"
  | "spikes"
  | "waves"
  | "darkConcrete"
  | "darkNatural"
  | "darkFunkyLines"
  | "darkFabric"
  | "darkDots"
  | "darkStripes"
  | "darkTerrazzo"
  | "darkSpikes"
  | "darkWaves";

export type ImageName = TextureName | "logoDark" | "logoWhite";

export const TextureImages: Readonly<Record<ImageName, string>> = Object.freeze({
  concrete,
  darkConcrete,
  darkDots,
  darkFabric,
  darkFunkyLines,
  darkNatural,
  darkSpikes,
  darkStripes,
  darkTerrazzo,
  darkWaves,
  dots,
  fabric,
  funkyLines,
  logoDark,
  logoWhite,
  natural,
  spikes,
  stripes,
  terrazzo,
  waves,
});

/** The image URL of a name, or undefined for a name that is not in the map. */
export function textureImage(name: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(TextureImages, name) ? TextureImages[name as ImageName] : undefined;
}
