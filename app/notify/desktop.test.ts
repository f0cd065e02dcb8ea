import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import type { PermissionState } from "../platform/types";
import { notifyDesktop } from "./desktop";
import { makeNotifyKit, type NotifyKit } from "./testing/notifyKit";

describe("desktop notices", () => {
  let kit: NotifyKit;
  beforeAll(async () => {
    kit = await makeNotifyKit();
  });
  afterAll(async () => {
    await kit.close();
  });

  const shownOn = (label: string) => kit.host.notifications.filter((n) => n.label === label).map((n) => [n.title, n.body]);

  it.each<[string, PermissionState, PermissionState, boolean]>([
    ["permission already granted: shown, nobody asked", "granted", "denied", true],
    ["not yet decided, the owner allows: shown", "default", "granted", true],
    ["not yet decided, the owner refuses: nothing shown", "default", "denied", false],
    ["refused before: nothing shown", "denied", "granted", false],
  ])("%s", async (_name, state, answer, shown) => {
    kit.host.notificationPermission = state;
    kit.host.permissionRequestAnswer = answer;
    const w = await kit.window();
    const label = w.platform.window.currentLabel();
    await notifyDesktop(w.store, "✅ WEB-3 done", "Landing page");
    expect(shownOn(label)).toEqual(shown ? [["✅ WEB-3 done", "Landing page"]] : []);
  });

  it("asks at most once per window, even for notices that arrive together, and a refusal holds", async () => {
    kit.host.notificationPermission = "default";
    kit.host.permissionRequestAnswer = "denied";
    const w = await kit.window();
    const ask = vi.spyOn(w.platform.notification, "requestPermission");
    await Promise.all([notifyDesktop(w.store, "a", "1"), notifyDesktop(w.store, "b", "2")]);
    // The owner changes their mind in the system settings; this window keeps its answer.
    kit.host.notificationPermission = "granted";
    await notifyDesktop(w.store, "c", "3");
    expect(ask).toHaveBeenCalledTimes(1);
    expect(shownOn(w.platform.window.currentLabel())).toEqual([]);

    // Another window asks for itself.
    const other = await kit.window();
    await notifyDesktop(other.store, "d", "4");
    expect(shownOn(other.platform.window.currentLabel())).toEqual([["d", "4"]]);
  });

  it("takes a failing permission check as no, without asking again", async () => {
    kit.host.notificationPermission = "granted";
    const w = await kit.window();
    const check = vi.spyOn(w.platform.notification, "isPermissionGranted").mockRejectedValue(new Error("no notification service"));
    await expect(notifyDesktop(w.store, "a", "1")).resolves.toBeUndefined();
    await notifyDesktop(w.store, "b", "2");
    expect(check).toHaveBeenCalledTimes(1);
    expect(shownOn(w.platform.window.currentLabel())).toEqual([]);
  });

  it("swallows a failure to show", async () => {
    kit.host.notificationPermission = "granted";
    const w = await kit.window();
    vi.spyOn(w.platform.notification, "sendNotification").mockRejectedValue(new Error("bus gone"));
    await expect(notifyDesktop(w.store, "a", "1")).resolves.toBeUndefined();
  });
});
