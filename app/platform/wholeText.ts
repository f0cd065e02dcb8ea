import type { TextToWrite } from "./types";

/** A text given to writeTextFile, joined into one string (where it is written whole, as from Node). */
export async function wholeText(text: TextToWrite): Promise<string> {
  if (typeof text === "string") return text;
  if (Array.isArray(text)) return text.join("");
  const pieces: string[] = [];
  for await (const piece of text as AsyncIterable<string>) pieces.push(piece);
  return pieces.join("");
}
