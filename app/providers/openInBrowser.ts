// Opens a web address outside the application: through the host's opener
// service, else in a new browsing context of the web view. Never fails: a
// sign-in page that cannot be shown is no reason to lose the pending sign-in.
import type { Platform } from "../platform/types";

type WindowOpen = (url: string, target: string, features: string) => unknown;

export async function openInBrowser(p: Platform, url: string): Promise<void> {
  try {
    await p.opener.openUrl(url);
    return;
  } catch {
    // the opener refused the address or is missing: let the web view try
  }
  try {
    (globalThis as { open?: WindowOpen }).open?.(url, "_blank", "noopener");
  } catch {
    // nothing more to try
  }
}
