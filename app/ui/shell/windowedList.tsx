// Long lists (tasks, Kanban cards, inbox entries) draw only the rows near the visible part
// of their scroll area, so a company of tens of thousands of records costs the
// page what a screenful costs. Rows of varying height are measured once drawn;
// until then they count as the estimate.
//
// A page laid out by no engine (jsdom in the tests) has scroll areas of size
// zero, so nothing would be drawn at all: FixedListViewport gives every list
// below it a fixed visible size and rows of exactly the estimated height, so
// what is drawn, and what scrolling brings in, stays what a real window shows.
import { useVirtualizer, type Rect, type Virtualizer } from "@tanstack/react-virtual";
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";

const FixedViewport = createContext<Rect | null>(null);

export function FixedListViewport({ rect, children }: { rect: Rect; children?: ReactNode }) {
  return <FixedViewport.Provider value={rect}>{children}</FixedViewport.Provider>;
}

const lists = new WeakMap<HTMLElement, Set<WindowedList>>();

/**
 * The sizes a layout would give a scroll element under FixedListViewport: the
 * fixed height visible, and content as tall as its longest windowed list, so
 * that scrolling to a row stops where a window would.
 */
function laidOut(el: HTMLElement, rect: Rect): Set<WindowedList> {
  let set = lists.get(el);
  if (!set) {
    const own = new Set<WindowedList>();
    set = own;
    lists.set(el, own);
    Object.defineProperty(el, "clientHeight", { configurable: true, get: () => rect.height });
    Object.defineProperty(el, "scrollHeight", {
      configurable: true,
      get: () => Math.max(rect.height, ...[...own].map((l) => l.getTotalSize() + l.options.scrollMargin)),
    });
  }
  return set;
}

interface WindowedListOptions {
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

type WindowedList = Virtualizer<HTMLElement, HTMLElement>;

function useWindowedList(o: WindowedListOptions): WindowedList {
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
          observeElementRect: (list: WindowedList, report: (rect: Rect) => void) => {
            if (list.scrollElement) laidOut(list.scrollElement, fixed).add(list);
            report(fixed);
            return () => {
              if (list.scrollElement) laidOut(list.scrollElement, fixed).delete(list);
            };
          },
          // The offset is read at every scroll event and taken as final: no
          // layout there to tell a scroll in flight from one at rest.
          observeElementOffset: (list: WindowedList, report: (offset: number, isScrolling: boolean) => void) => {
            const el = list.scrollElement;
            if (!el) return undefined;
            const read = () => report(el.scrollTop, false);
            el.addEventListener("scroll", read);
            return () => el.removeEventListener("scroll", read);
          },
          measureElement: () => o.estimateSize,
          // No scrollTo() there: the offset is set and announced as a scroll would.
          scrollToFn: (offset: number, { adjustments = 0 }: { adjustments?: number }, list: WindowedList) => {
            const el = list.scrollElement;
            if (!el) return;
            el.scrollTop = offset + adjustments;
            el.dispatchEvent(new Event("scroll"));
          },
        }
      : {}),
  });
}

/**
 * How far below the top of its scroll element's content `list` begins (what
 * comes before it, a toolbar say, can change height with the window's width).
 */
function useOffsetIn(list: RefObject<HTMLElement | null>, scroller: () => HTMLElement | null): number {
  const fixed = useContext(FixedViewport);
  const [offset, setOffset] = useState(0);
  useLayoutEffect(() => {
    const el = list.current;
    const box = scroller();
    // Without layout every box is at 0: the list counts as starting at the top.
    if (!el || !box || fixed) return;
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

/**
 * Brings the row of `key` into view when `key` changes to it (a task opened
 * from search or from another page), not while the owner scrolls away from it.
 */
function useScrollToKey(list: WindowedList, key: string | null, indexOf: (key: string) => number): void {
  const shown = useRef<string | null>(null);
  useEffect(() => {
    if (key === shown.current) return;
    shown.current = key;
    if (key === null) return;
    const index = indexOf(key);
    if (index >= 0) list.scrollToIndex(index, { align: "auto" });
  }, [list, key, indexOf]);
}

export interface WindowedRowsProps<T> {
  items: readonly T[];
  /** A record's id: a row that moves keeps its element. */
  keyOf: (item: T) => string;
  /** A row's height before it is measured. */
  estimateSize: number;
  /** The element the rows scroll in (the page holding them). */
  scrollElement: () => HTMLElement | null;
  renderRow: (item: T) => ReactNode;
  /** The row brought into view whenever this key changes to it. */
  follow?: string | null;
  /** The roles of the list and of each row's box (list and listitem, say). */
  role?: string;
  rowRole?: string;
}

/** A list of rows of which only those near the visible part are in the page. */
export function WindowedRows<T>(props: WindowedRowsProps<T>) {
  const { items, keyOf, estimateSize, scrollElement, renderRow, follow = null, role, rowRole } = props;
  const box = useRef<HTMLDivElement>(null);
  const offset = useOffsetIn(box, scrollElement);
  const getItemKey = useCallback((i: number) => keyOf(items[i]), [items, keyOf]);
  const windowed = useWindowedList({ count: items.length, scrollElement, estimateSize, getItemKey, scrollMargin: offset });
  const indexOf = useCallback((key: string) => items.findIndex((item) => keyOf(item) === key), [items, keyOf]);
  useScrollToKey(windowed, follow, indexOf);
  return (
    <div role={role} ref={box} className="windowed-rows" style={{ height: windowed.getTotalSize() }}>
      {windowed.getVirtualItems().map((row) => (
        <div
          key={row.key}
          role={rowRole}
          data-index={row.index}
          ref={windowed.measureElement}
          className="windowed-row"
          style={{ transform: `translateY(${row.start - offset}px)` }}
        >
          {renderRow(items[row.index])}
        </div>
      ))}
    </div>
  );
}
