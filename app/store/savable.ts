// Whether parsed data can be written back as it was read. JSON.parse takes
// nesting that JSON.stringify cannot write again (it recurses and runs out of
// stack), and reads a number too large for a double as Infinity, which is then
// written as null. Data like that is refused when it is loaded, before the
// first save could fail or change it.

/** Far deeper than anything the store writes (a dozen levels), far shallower than what breaks a save. */
export const MAX_DATA_DEPTH = 1_000;

/** Why the value cannot be saved back unchanged, or null when it can. Walks without recursion. */
export function unsavableReason(value: unknown): string | null {
  const stack: [unknown, number][] = [[value, 1]];
  while (stack.length > 0) {
    const [v, depth] = stack.pop()!;
    if (typeof v === "number") {
      if (!Number.isFinite(v)) return "holds a number too large to be saved again";
      continue;
    }
    if (typeof v !== "object" || v === null) continue;
    if (depth > MAX_DATA_DEPTH) return `holds values nested more than ${MAX_DATA_DEPTH.toLocaleString("en-US")} levels deep, which can't be saved again`;
    for (const child of Array.isArray(v) ? v : Object.values(v)) stack.push([child, depth + 1]);
  }
  return null;
}
