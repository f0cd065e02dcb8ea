// Opens a web address outside the application, through the window's platform.
// The opener and its fallback to the web view live with the providers, which
// need them for sign-ins and cannot reach up into the views.
import { platform } from "../../platform";
import { openInBrowser as openWith } from "../../providers/openInBrowser";

export function openInBrowser(url: string): Promise<void> {
  return openWith(platform(), url);
}
