// The card of one screenplay in the library.
import { memo, type JSX } from "react";
import { DRAG_TYPE } from "./drop-target";
import { pagesText } from "../ui/counts";
import { sameShownProps } from "./library-view";

export interface TitleCardProps {
  baseId: string;
  extraClass: string;
  title: string;
  draftCount: number;
  pageCount: number;
  onClick: () => void;
}

function Card({ baseId, extraClass, title, draftCount, pageCount, onClick }: TitleCardProps): JSX.Element {
  return (
    <div
      className={`title-card ${extraClass}`}
      draggable
      onDragStart={(event) => event.dataTransfer.setData(DRAG_TYPE, baseId)}
      onClick={onClick}
    >
      <p className="title">{title}</p>
      <p className="pages">{pagesText(pageCount)}</p>
      <p className="revision">
        {draftCount} version{draftCount > 1 ? "s" : ""}
      </p>
    </div>
  );
}

export const TitleCard = memo(Card, sameShownProps);
