// Telegram refuses a message text longer than 4096 characters, so a long reply
// or list goes out as several messages, cut where a reader would cut it.

export const TELEGRAM_TEXT_LIMIT = 4096;

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

/** Where to end a part of at most `limit` characters that starts at `from`. */
function cutPoint(text: string, from: number, limit: number): number {
  const hardEnd = from + limit;
  const window = text.slice(from, hardEnd);
  // Prefer a line break in the second half, then a blank; never split a character.
  const half = Math.floor(limit / 2);
  const line = window.lastIndexOf("\n");
  if (line >= half) return from + line;
  const blank = Math.max(window.lastIndexOf(" "), window.lastIndexOf("\t"));
  if (blank >= half) return from + blank;
  return isHighSurrogate(text.charCodeAt(hardEnd - 1)) ? hardEnd - 1 : hardEnd;
}

/**
 * The text in parts of at most `limit` UTF-16 units (Telegram's count), in
 * order. A cut at a line break or blank drops that one character. Parts that
 * would hold only blanks are left out: Telegram refuses them.
 */
export function messageParts(text: string, limit = TELEGRAM_TEXT_LIMIT): string[] {
  if (limit < 2) throw new RangeError("limit must be at least 2");
  const parts: string[] = [];
  let from = 0;
  while (text.length - from > limit) {
    const end = cutPoint(text, from, limit);
    parts.push(text.slice(from, end));
    const atBreak = end < text.length && /\s/.test(text[end]);
    from = atBreak ? end + 1 : end;
  }
  parts.push(text.slice(from));
  return parts.filter((p) => p.trim() !== "");
}
