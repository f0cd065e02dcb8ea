// Reading a server-sent event stream until the answer to one request shows
// up. Reading stops as soon as it is found, so a server that keeps the stream
// open after answering does not hold the request.
import { CLOSED_TEXT } from "./mcpError";
import { transportError } from "./mcpError";
import { pickRPCResponse, type JsonObject } from "./rpcResponse";

async function cancelQuietly(reader: ReadableStreamDefaultReader<Uint8Array>): Promise<void> {
  try {
    await reader.cancel();
  } catch {
    // the stream is being given up anyway
  }
}

/**
 * The result of the answer to request `id` carried by the stream. A message
 * spread over several "data:" lines is parsed once it is complete; other
 * messages (notifications, server requests, answers to other ids) are skipped.
 */
export async function answerFromEventStream(body: ReadableStream<Uint8Array>, id: number): Promise<JsonObject> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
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
          return answer;
        }
      }
    }
  } catch (err) {
    void cancelQuietly(reader);
    throw err;
  }
  throw transportError(CLOSED_TEXT);
}
