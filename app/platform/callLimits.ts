// Limits on a call's arguments. The bridge checks them before it posts a call
// and the host again on the message text (host/app/call_limits.*): a value
// too deep never reaches the host at all (the message is dropped on the way
// and its promise never settles), and a huge one takes minutes. Far above any
// real call: the largest is a company data file written whole.

export const MAX_CALL_BYTES = 64 * 1024 * 1024;
export const MAX_ARGS_DEPTH = 256;

export const CALL_TOO_LARGE = "The call's arguments are larger than 64 MiB; it was refused.";
export const CALL_TOO_DEEP = "The call's arguments are nested deeper than 256 levels; it was refused.";

/**
 * The refusal of `args`, or null when they keep to the limits. The size
 * counts the UTF-16 units of every text and name, never more than the bytes
 * of the JSON the host would get, so what is refused here the host would
 * refuse too. Walks without recursion and stops at the first limit passed.
 */
export function refuseCallArgs(args: unknown): string | null {
  let size = 0;
  const pending: [value: unknown, depth: number][] = [[args, 1]];
  while (pending.length > 0) {
    const [value, depth] = pending.pop()!;
    if (typeof value === "string") {
      size += value.length;
    } else if (value !== null && typeof value === "object") {
      if (depth > MAX_ARGS_DEPTH) return CALL_TOO_DEEP;
      if (Array.isArray(value)) {
        for (const item of value) pending.push([item, depth + 1]);
      } else {
        for (const [key, item] of Object.entries(value)) {
          size += key.length;
          pending.push([item, depth + 1]);
        }
      }
    } else {
      size += 1;
    }
    if (size > MAX_CALL_BYTES) return CALL_TOO_LARGE;
  }
  return null;
}
