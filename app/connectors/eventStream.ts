// Reading a server-sent event stream until the answer to one request shows
// up. Reading stops as soon as it is found, so a server that keeps the stream
// open after answering does not hold the request. A stream that ends first
// reports the last event id and retry time it carried, so that the caller can
// resume it where it broke off.
import { pickRPCResponse, type JsonObject } from "./rpcResponse";

async function cancelQuietly(reader: ReadableStreamDefaultReader<Uint8Array>): Promise<void> {
  try {
    await reader.cancel();
  } catch {
    // the stream is being given up anyway
  }
}

/** Where a stream left off: its last event id and the reconnection time it asked for, when it sent them. */
export interface StreamPosition {
  lastEventId?: string;
  retryMs?: number;
}

export type StreamOutcome = { answer: JsonObject } | { answer?: undefined; position: StreamPosition };

/**
 * Reads the stream for the answer to request `id`. A message spread over
 * several "data:" lines is parsed once it is complete; every parsed message is
 * shown to `onMessage` (the server's own requests want an answer), and the
 * others (notifications, answers to other ids) are otherwise skipped.
 * `from` is the position of the stream this one resumes.
 */
export async function readEventStream(
  body: ReadableStream<Uint8Array>,
  id: number,
  onMessage: (message: unknown) => void,
  from: StreamPosition = {},
): Promise<StreamOutcome> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  const position: StreamPosition = { ...from };
  let buffer = "";
  let pending = "";

  // Returns the answer when this line completes it.
  const takeLine = (line: string): JsonObject | undefined => {
    if (line === "") {
      // An event ends here: data that never became JSON is dropped, so one
      // stray event cannot swallow every message after it.
      pending = "";
      return undefined;
    }
    if (line.startsWith("id:")) {
      const value = line.slice(3).replace(/^ /, "");
      // An id holding NUL is ignored, as event-stream readers do.
      if (!value.includes("\0")) position.lastEventId = value;
      return undefined;
    }
    if (line.startsWith("retry:")) {
      const value = line.slice(6).replace(/^ /, "");
      if (/^\d+$/.test(value)) position.retryMs = Number(value);
      return undefined;
    }
    if (!line.startsWith("data:")) return undefined;
    let data = line.slice(5);
    if (data.startsWith(" ")) data = data.slice(1);
    pending = pending === "" ? data : `${pending}\n${data}`;
    let message: unknown;
    try {
      message = JSON.parse(pending);
    } catch {
      return undefined;
    }
    pending = "";
    onMessage(message);
    return pickRPCResponse(message, id);
  };

  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let end: number;
      while ((end = buffer.indexOf("\n")) >= 0) {
        let line = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        if (line.endsWith("\r")) line = line.slice(0, -1);
        const answer = takeLine(line);
        if (answer !== undefined) {
          void cancelQuietly(reader);
          return { answer };
        }
      }
    }
  } catch (err) {
    void cancelQuietly(reader);
    throw err;
  }
  return { position };
}
