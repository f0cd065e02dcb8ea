// The only door from the front end to the host. Code takes the platform from
// here; tests install the Node implementation with installPlatform().
import type { Platform } from "./types";
import { createWebkitPlatform } from "./webkit";

export type * from "./types";
export * from "./constants";
export { errorText } from "./errorText";

let current: Platform | null = null;

export function installPlatform(p: Platform): void {
  current = p;
}

export function platform(): Platform {
  if (!current) throw new Error("The platform is not installed.");
  return current;
}

/** Installs the platform of a page inside the host; app/main.tsx calls it before rendering. */
export function installWebkitPlatform(): Platform {
  const p = createWebkitPlatform();
  installPlatform(p);
  return p;
}
