// Where an arrow key, Home or End moves the focus in a row or column of items
// (menu items, tabs): the arrows wrap around at both ends.

export type Orientation = "vertical" | "horizontal";

/** The index `key` moves to from `at` among `count` items; -1 when the key does not move. */
export function arrowStep(key: string, at: number, count: number, orientation: Orientation): number {
  const [back, forward] = orientation === "vertical" ? ["ArrowUp", "ArrowDown"] : ["ArrowLeft", "ArrowRight"];
  if (count === 0) return -1;
  if (key === forward) return (at + 1) % count;
  if (key === back) return at <= 0 ? count - 1 : at - 1;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  return -1;
}
