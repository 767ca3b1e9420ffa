// The full-window cover with the logo and the start-up status line.
import IconLoader2 from "@tabler/icons-react/icons/IconLoader2";
import type { JSX } from "react";
import { TextureImages } from "../../records/texture-images";

export interface SplashProps {
  opaque: boolean;
  /** The status line under the logo, or null once start-up is over. */
  status: string | null;
}

export function Splash({ opaque, status }: SplashProps): JSX.Element {
  return (
    <div className={opaque ? "fullScreen" : "fullScreen clear"}>
      <div className="splashContent">
        <div className="titleFade">
          <img id="logo" src={TextureImages.logoWhite} alt="Logo" />
          {status !== null && (
            <p>
              <IconLoader2 className="spinner" size={20} stroke={2} />
              <span>{status}</span>
            </p>
          )}
        </div>
      </div>
    </div>
  );
}
