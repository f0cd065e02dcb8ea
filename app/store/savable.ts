// Whether parsed data can be written back as it was read. JSON.parse takes
// nesting that JSON.stringify cannot write again (it recurses and runs out of
// stack), and reads a number too large for a double as Infinity, which is then
// written as null. Data like that is refused when it is loaded, before the
// first save could fail or change it.

/** Far deeper than anything the store writes (a dozen levels), far shallower than what breaks a save. */
export const MAX_DATA_DEPTH = 1_000;

const TOO_LARGE = "holds a number too large to be saved again";

/**
 * Why the value cannot be saved back unchanged, or null when it can; `depth`
 * is the value's own (1 for a whole file's). Walks without recursion; only
 * objects are kept for later (a large company holds millions of values, most
 * of them texts).
 */
export function unsavableReason(value: unknown, depth = 1): string | null {
  if (typeof value === "number") return Number.isFinite(value) ? null : TOO_LARGE;
  if (typeof value !== "object" || value === null) return null;
  const objects: object[] = [value];
  const depths: number[] = [depth];
  // One loop, no closure and no list of keys per object: this runs over every
  // value of a company while its window opens.
  while (objects.length > 0) {
    const v = objects.pop() as Record<string, unknown>;
    const depth = depths.pop()!;
    if (depth > MAX_DATA_DEPTH) return `holds values nested more than ${MAX_DATA_DEPTH.toLocaleString("en-US")} levels deep, which can't be saved again`;
    if (Array.isArray(v)) {
      for (let i = 0; i < v.length; i++) {
        const child: unknown = v[i];
        if (typeof child === "object") {
          if (child !== null) {
            objects.push(child);
            depths.push(depth + 1);
          }
        } else if (typeof child === "number" && !Number.isFinite(child)) return TOO_LARGE;
      }
    } else {
      // Parsed JSON: plain objects whose keys are all their own.
      for (const key in v) {
        const child = v[key];
        if (typeof child === "object") {
          if (child !== null) {
            objects.push(child);
            depths.push(depth + 1);
          }
        } else if (typeof child === "number" && !Number.isFinite(child)) return TOO_LARGE;
      }
    }
  }
  return null;
}
