// The small round icon button of the side widgets.
import type { JSX, ReactNode } from "react";

/** The size of the icons the small buttons and the character details show. */
export const ICON = { size: 16, stroke: 2 };

export function MiniButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }): JSX.Element {
  return (
    <div className="mini-icon-circle" role="button" title={label} aria-label={label} onClick={onClick}>
      {children}
    </div>
  );
}
