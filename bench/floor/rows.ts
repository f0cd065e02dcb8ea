// The rows of the floor benchmark, timed in the page alike for both sides:
// each side says how it does one step, this file repeats and times it.

export interface Side {
  /** Reads the whole body of `url`; resolves its length in bytes. */
  download(url: string): Promise<number>;
  /** One small GET; resolves the body's text. */
  small(url: string): Promise<string>;
  /** The large text answer: resolves the text. */
  text(): Promise<string>;
  /** A call answered at once. */
  empty(): Promise<unknown>;
  /** A call that makes the program dispatch one event to this page; resolves when it has arrived. */
  event(): Promise<void>;
  /** The large text file (a company's data) read whole as text. */
  readLarge(): Promise<string>;
  /** `text` written to the file the large text is written to, replacing it atomically. */
  writeLarge(text: string): Promise<void>;
}

export interface Timed {
  ms: number;
  /** What the last step gave, for the runner's check (a length or a text). */
  last: number | string;
}

async function timed(count: number, step: () => Promise<number | string>): Promise<Timed> {
  const start = performance.now();
  let last: number | string = 0;
  for (let i = 0; i < count; i++) last = await step();
  return { ms: performance.now() - start, last };
}

export function rows(side: Side) {
  // What the read row gave, for the write row to write back.
  let large = "";
  return {
    readLarge: () => timed(1, async () => (large = await side.readLarge()).length),
    writeLarge: () => timed(1, async () => (await side.writeLarge(large), large.length)),
    download: (url: string) => timed(1, () => side.download(url)),
    small: (url: string, count: number) => timed(count, () => side.small(url)),
    text: (count: number) => timed(count, async () => (await side.text()).length),
    empty: (count: number) => timed(count, async () => (await side.empty(), 0)),
    event: (count: number) => timed(count, async () => (await side.event(), 0)),
  };
}
