// Push messages to the owner's phone through ntfy: a POST of the text to the
// owner's topic on the public ntfy server, the title in the "Title" header.
import { buildSettings } from "../buildSettings";
import type { StoreApi } from "../store/storeTypes";
import { headerText } from "./headerText";
import { platformOf, settingsOf, textSetting } from "./window";

/**
 * ntfy keeps a body over this many bytes as a file attachment instead of
 * showing it; a longer text is shortened so the phone shows the message.
 */
export const NTFY_MESSAGE_BYTES = 4096;

const encoder = new TextEncoder();

/**
 * The path of a topic: "/" and the topic as one URL component. A topic that
 * the address parser would read as "." or ".." (a step up, not a topic) has
 * no path.
 */
export function ntfyTopicPath(topic: string): string | null {
  if (topic === "." || topic === "..") return null;
  return "/" + encodeURIComponent(topic);
}

/** The text cut to fit one ntfy message, whole characters only, ending "…" when cut. */
export function ntfyMessageText(text: string): string {
  if (encoder.encode(text).length <= NTFY_MESSAGE_BYTES) return text;
  const ellipsis = "…";
  let budget = NTFY_MESSAGE_BYTES - encoder.encode(ellipsis).length;
  let out = "";
  for (const ch of text) {
    const n = encoder.encode(ch).length;
    if (n > budget) break;
    budget -= n;
    out += ch;
  }
  return out + ellipsis;
}

/**
 * Posts a message to the company's ntfy topic when ntfy is on and a topic is
 * set. The answer is not read; failures are ignored. Used by the notices and
 * by the settings page's "Send test".
 */
export async function postToNtfy(store: StoreApi, title: string, text: string): Promise<void> {
  try {
    const settings = settingsOf(store);
    if (settings.ntfyEnabled !== true) return;
    const topic = textSetting(settings, "ntfyTopic").trim();
    if (topic === "") return;
    const path = ntfyTopicPath(topic);
    if (path === null) return;
    const res = await platformOf(store).http.fetch(buildSettings().ntfyURL + path, {
      method: "POST",
      headers: { Title: headerText(title), "Content-Type": "text/plain; charset=utf-8" },
      body: ntfyMessageText(text),
    });
    // Let the connection go without reading the answer.
    await res.body?.cancel().catch(() => undefined);
  } catch {
    // best effort: an unreachable server or a refused topic changes nothing
  }
}
