// Long lists (tasks, cards, messages) draw only the rows near the visible part
// of their scroll area, so a company of tens of thousands of records costs the
// page what a screenful costs. Rows of varying height are measured once drawn;
// until then they count as the estimate.
//
// A page laid out by no engine (jsdom in the tests) has scroll areas of size
// zero, so nothing would be drawn at all: FixedListViewport gives every list
// below it a fixed visible size and rows of exactly the estimated height, so
// what is drawn, and what scrolling brings in, stays what a real window shows.
import { useVirtualizer, type Rect, type Virtualizer } from "@tanstack/react-virtual";
import { createContext, useContext, useLayoutEffect, useState, type ReactNode, type RefObject } from "react";

const FixedViewport = createContext<Rect | null>(null);

export function FixedListViewport({ rect, children }: { rect: Rect; children?: ReactNode }) {
  return <FixedViewport.Provider value={rect}>{children}</FixedViewport.Provider>;
}

export interface WindowedListOptions {
  count: number;
  /** The element that scrolls (the list itself, or a page holding it). */
  scrollElement: () => HTMLElement | null;
  /** A row's height before it is measured. */
  estimateSize: number;
  /** A stable key per row (a record's id), so a row that moves keeps its element. */
  getItemKey: (index: number) => string;
  /** Where the list starts inside its scroll element, when other content comes first. */
  scrollMargin?: number;
  /** Rows drawn beyond each edge of the visible part. */
  overscan?: number;
}

export type WindowedList = Virtualizer<HTMLElement, HTMLElement>;

export function useWindowedList(o: WindowedListOptions): WindowedList {
  const fixed = useContext(FixedViewport);
  return useVirtualizer<HTMLElement, HTMLElement>({
    count: o.count,
    getScrollElement: o.scrollElement,
    estimateSize: () => o.estimateSize,
    getItemKey: o.getItemKey,
    scrollMargin: o.scrollMargin ?? 0,
    overscan: o.overscan ?? 8,
    ...(fixed
      ? {
          initialRect: fixed,
          observeElementRect: (_: WindowedList, report: (rect: Rect) => void) => {
            report(fixed);
            return undefined;
          },
          measureElement: () => o.estimateSize,
        }
      : {}),
  });
}

/**
 * How far below the top of its scroll element's content `list` begins (what
 * comes before it, a toolbar say, can change height with the window's width).
 */
export function useOffsetIn(list: RefObject<HTMLElement | null>, scroller: () => HTMLElement | null): number {
  const [offset, setOffset] = useState(0);
  useLayoutEffect(() => {
    const el = list.current;
    const box = scroller();
    if (!el || !box) return;
    const measure = () => {
      const next = Math.round(el.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop);
      setOffset((old) => (old === next ? old : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    if (box.firstElementChild) observer.observe(box.firstElementChild);
    return () => observer.disconnect();
  });
  return offset;
}
