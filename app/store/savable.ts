// Whether parsed data can be written back as it was read. JSON.parse takes
// nesting that JSON.stringify cannot write again (it recurses and runs out of
// stack), and reads a number too large for a double as Infinity, which is then
// written as null. Data like that is refused when it is loaded, before the
// first save could fail or change it.

/** Far deeper than anything the store writes (a dozen levels), far shallower than what breaks a save. */
export const MAX_DATA_DEPTH = 1_000;

/**
 * Why the value cannot be saved back unchanged, or null when it can. Walks
 * without recursion; only objects are kept for later (a large company holds
 * millions of values, most of them texts).
 */
export function unsavableReason(value: unknown): string | null {
  const tooLarge = "holds a number too large to be saved again";
  if (typeof value === "number") return Number.isFinite(value) ? null : tooLarge;
  if (typeof value !== "object" || value === null) return null;
  const objects: object[] = [value];
  const depths: number[] = [1];
  while (objects.length > 0) {
    const v = objects.pop()!;
    const depth = depths.pop()!;
    if (depth > MAX_DATA_DEPTH) return `holds values nested more than ${MAX_DATA_DEPTH.toLocaleString("en-US")} levels deep, which can't be saved again`;
    const visit = (child: unknown): boolean => {
      if (typeof child === "number") return !Number.isFinite(child);
      if (typeof child === "object" && child !== null) {
        objects.push(child);
        depths.push(depth + 1);
      }
      return false;
    };
    if (Array.isArray(v)) {
      for (let i = 0; i < v.length; i++) if (visit(v[i])) return tooLarge;
    } else {
      for (const key of Object.keys(v)) if (visit((v as Record<string, unknown>)[key])) return tooLarge;
    }
  }
  return null;
}
