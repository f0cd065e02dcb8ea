// Dialogs, notifications and the opener over the host's services.
import type { DialogService, FileFilter, MessageKind, NotificationService, OpenerService, PermissionState } from "../types";
import { invoke } from "./bridge";

type PickOptions = { title?: string; filters?: FileFilter[]; defaultPath?: string };

function defined(record: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined));
}

export function createWebkitDialog(): DialogService {
  return {
    async message(text: string, opts?: { title?: string; kind?: MessageKind }) {
      await invoke("dialog.message", defined({ text, title: opts?.title, kind: opts?.kind }));
    },
    ask: (text: string, opts?: { title?: string; kind?: MessageKind }) =>
      invoke<boolean>("dialog.ask", defined({ text, title: opts?.title, kind: opts?.kind })),
    open: (opts?: PickOptions & { multiple?: boolean }) => invoke<string | string[] | null>("dialog.open", defined({ ...opts })),
    save: (opts?: PickOptions) => invoke<string | null>("dialog.save", defined({ ...opts })),
  };
}

export function createWebkitNotification(): NotificationService {
  return {
    async isPermissionGranted() {
      return (await invoke<PermissionState>("notification.permission_state")) === "granted";
    },
    requestPermission: () => invoke<PermissionState>("notification.request_permission"),
    async sendNotification(notice: { title: string; body?: string }) {
      await invoke("notification.show", defined({ title: notice.title, body: notice.body }));
    },
  };
}

export function createWebkitOpener(): OpenerService {
  return {
    async openUrl(url: string) {
      await invoke("opener.open_url", { url });
    },
  };
}
