// Header values carry only ASCII safely, yet most notice titles start with an
// emoji. A title that is not plain printable ASCII is sent as RFC 2047 encoded
// words ("=?UTF-8?B?...?="), which the ntfy server decodes back to the text.

/** Longest encoded word RFC 2047 allows. */
const MAX_WORD = 75;
const PREFIX = "=?UTF-8?B?";
const SUFFIX = "?=";
/** Base64 of at most this many bytes fits one word (4 characters per 3 bytes). */
const BYTES_PER_WORD = Math.floor((MAX_WORD - PREFIX.length - SUFFIX.length) / 4) * 3;

const encoder = new TextEncoder();

function base64(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

/** Whether the text can stand in a header as it is. */
function isPlainHeaderText(text: string): boolean {
  // "=?" could be read as the start of an encoded word.
  return /^[\x20-\x7e]*$/.test(text) && !text.includes("=?");
}

/** The text as a header value: as it stands when plain ASCII, else as encoded words of whole characters. */
export function headerText(text: string): string {
  if (isPlainHeaderText(text)) return text;
  const words: string[] = [];
  let chunk: number[] = [];
  for (const ch of text) {
    const bytes = encoder.encode(ch);
    if (chunk.length + bytes.length > BYTES_PER_WORD) {
      words.push(PREFIX + base64(Uint8Array.from(chunk)) + SUFFIX);
      chunk = [];
    }
    chunk.push(...bytes);
  }
  if (chunk.length > 0) words.push(PREFIX + base64(Uint8Array.from(chunk)) + SUFFIX);
  // Blanks between encoded words are not part of the text.
  return words.join(" ");
}
