// The platform of a page inside the host: every service over the bridge.
import { isProtectedText } from "../constants";
import * as pathops from "../pathops";
import { windowAllowed, windowRefusal } from "../scope";
import type { AppInfoService, BaseDir, EventService, Platform, SecretsService, WindowInfo, WindowService } from "../types";
import { currentLabel, invoke, listen } from "./bridge";
import { createWebkitDialog, createWebkitNotification, createWebkitOpener } from "./desktop";
import { createWebkitFs } from "./fs";
import { createWebkitHttp } from "./http";

function createEvents(): EventService {
  return {
    async listen<T>(event: string, handler: (payload: T) => void) {
      // Listening needs no call to the host; refuse it where every call would be refused.
      const label = currentLabel();
      if (!windowAllowed(label)) throw new Error(windowRefusal("events.listen", label));
      return listen<T>(event, handler);
    },
    async emit(event: string, payload?: unknown) {
      await invoke("events.emit", { event, payload: payload ?? null });
    },
    async emitTo(label: string, event: string, payload?: unknown) {
      await invoke("events.emit_to", { label, event, payload: payload ?? null });
    },
  };
}

function createWindows(): WindowService {
  return {
    currentLabel,
    async create(opts) {
      await invoke("window.create", { ...opts });
    },
    list: () => invoke<WindowInfo[]>("window.list"),
    find: (label: string) => invoke<WindowInfo | null>("window.find", { label }),
    async focus(label: string) {
      await invoke("window.focus", { label });
    },
    async show(label: string) {
      await invoke("window.show", { label });
    },
    async close(label: string) {
      await invoke("window.close", { label });
    },
    async setTitle(label: string, title: string) {
      await invoke("window.set_title", { label, title });
    },
  };
}

function createAppInfo(): AppInfoService {
  return {
    getVersion: () => invoke<string>("app.version"),
    getName: () => invoke<string>("app.name"),
    getIdentifier: () => invoke<string>("app.identifier"),
  };
}

function createSecrets(): SecretsService {
  return {
    protect: (value: string) => invoke<string>("secrets.protect", { value }),
    reveal: (text: string) => invoke<string>("secrets.reveal", { text }),
    async remove(text: string) {
      await invoke("secrets.remove", { text });
    },
    isProtected: isProtectedText,
  };
}

export function createWebkitPlatform(): Platform {
  return {
    invoke: <T>(cmd: string, args?: Record<string, unknown>) => invoke<T>(cmd, args ?? {}),
    events: createEvents(),
    fs: createWebkitFs(),
    http: createWebkitHttp(),
    dialog: createWebkitDialog(),
    notification: createWebkitNotification(),
    opener: createWebkitOpener(),
    window: createWindows(),
    app: createAppInfo(),
    path: {
      baseDir: (dir: BaseDir) => invoke<string>("path.base_dir", { dir }),
      ...pathops,
    },
    secrets: createSecrets(),
    deepLink: {
      getCurrent: () => invoke<string[] | null>("deep_link.get_current"),
    },
  };
}
