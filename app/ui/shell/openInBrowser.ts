// Opens a web address outside the application. The host's opener takes only
// mailto:, tel:, http: and https: addresses; anything it refuses is offered
// to the web view as a new browsing context, and a refusal there is silent.
import { platform } from "../../platform";

export async function openInBrowser(url: string): Promise<void> {
  try {
    await platform().opener.openUrl(url);
    return;
  } catch {
    // fall through to the web view
  }
  try {
    globalThis.window?.open(url, "_blank", "noopener");
  } catch {
    // nothing more to try; the caller is never told
  }
}
