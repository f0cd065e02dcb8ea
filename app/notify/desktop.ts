// Desktop notifications. The window asks the owner for permission at most
// once: the answer (or the question in flight) is kept per window, and a
// refusal holds until the window is opened again.
import type { Platform } from "../platform/types";
import type { StoreApi } from "../store/storeTypes";
import { platformOf } from "./window";

const answers = new WeakMap<Platform, Promise<boolean>>();

async function askPermission(p: Platform): Promise<boolean> {
  try {
    if (await p.notification.isPermissionGranted()) return true;
    return (await p.notification.requestPermission()) === "granted";
  } catch {
    return false;
  }
}

/** Whether the window may show notifications, asking the owner the first time. */
export function desktopPermission(p: Platform): Promise<boolean> {
  let answer = answers.get(p);
  if (!answer) {
    answer = askPermission(p);
    answers.set(p, answer);
  }
  return answer;
}

/** Shows a notification when the window has permission; failures are swallowed. */
export async function notifyDesktop(store: StoreApi, title: string, body: string): Promise<void> {
  try {
    const p = platformOf(store);
    if (!(await desktopPermission(p))) return;
    await p.notification.sendNotification({ title, body });
  } catch {
    // best effort
  }
}
