// The only door from the front end to the host. Code takes the platform from
// here; tests install the Node implementation with installPlatform().
import type { Platform } from "./types";

export type * from "./types";
export * from "./constants";

let current: Platform | null = null;

export function installPlatform(p: Platform): void {
  current = p;
}

export function platform(): Platform {
  if (!current) throw new Error("The platform is not installed.");
  return current;
}
