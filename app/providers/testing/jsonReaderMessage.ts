/** The message the JSON reader of this runtime gives for `text`, which must not be JSON. */
export function jsonReaderMessage(text: string): string {
  try {
    JSON.parse(text);
  } catch (e) {
    return (e as Error).message;
  }
  throw new Error(`${text} is valid JSON`);
}
