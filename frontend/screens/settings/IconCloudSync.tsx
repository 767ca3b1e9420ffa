// A cloud with two circling arrows, drawn on the icon set's 24-unit grid:
// the set has no such icon.
import type { JSX, SVGProps } from "react";

export function IconCloudSync(props: SVGProps<SVGSVGElement>): JSX.Element {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={24}
      height={24}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...props}
    >
      <path d="M11 18h-4.343c-2.572 0 -4.657 -2.007 -4.657 -4.483c0 -2.475 2.085 -4.482 4.657 -4.482c.393 -1.762 1.794 -3.2 3.675 -3.773c1.88 -.572 3.956 -.193 5.444 1c1.488 1.19 2.162 3.007 1.77 4.769h.454" />
      <path d="M21.5 17a3.5 3.5 0 0 0 -6.2 -1.5m-.3 -2v2h2" />
      <path d="M14.5 18a3.5 3.5 0 0 0 6.2 1.5m.3 2v-2h-2" />
    </svg>
  );
}
