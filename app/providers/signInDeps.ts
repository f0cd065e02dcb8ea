// What the account sign-ins take from the outside world. The application uses
// the defaults; tests pass a window's platform, a clock or failing services.
import { buildSettings, type BuildSettings } from "../buildSettings";
import { platform } from "../platform";
import type { Platform } from "../platform/types";
import { openInBrowser } from "./openInBrowser";

export interface SignInDeps {
  /** The platform of the window the sign-in runs in. */
  platform(): Platform;
  /** Milliseconds since 1970-01-01 UTC. */
  now(): number;
  settings(): Readonly<BuildSettings>;
  /** Shows a page in the browser; never fails. */
  openInBrowser(url: string): Promise<void>;
}

export function signInDeps(given: Partial<SignInDeps> = {}): SignInDeps {
  const p = given.platform ?? platform;
  return {
    platform: p,
    now: given.now ?? Date.now,
    settings: given.settings ?? buildSettings,
    openInBrowser: given.openInBrowser ?? ((url) => openInBrowser(p(), url)),
  };
}
