// A stand-in for the native host, for front-end tests in Node: its folders
// live under a temporary root, its desktop services (dialogs, notifications,
// the browser) record what they were asked and answer from queues the test
// fills, and its windows and events live in memory. One NodeHost can serve
// several windows (platformFor(label)), as the real host serves several.
import * as fs from "node:fs";

import * as pathops from "../pathops";
import { APP_IDENTIFIER, APP_NAME, APP_VERSION, WINDOW_CREATED_EVENT } from "../constants";
import {
  fsScopeFor,
  httpAllowed,
  httpRefusal,
  openerAllowed,
  openerRefusal,
  SECRETS_KEY_FILE,
  windowAllowed,
  windowRefusal,
  type FsScope,
} from "../scope";
import type { BaseDir, PermissionState, Platform, Unlisten, WindowInfo } from "../types";
import { refuseOverLimits } from "./errors";
import { createNodeFs } from "./fs";
import { resolvePath } from "./resolve";
import { loadOrCreateKey, createNodeSecrets } from "./secrets";
import { runShell, type RunShellArgs } from "./shell";

export type CommandHandler = (args: Record<string, unknown>, caller: { label: string }) => unknown | Promise<unknown>;

export type DialogCall =
  | { kind: "message"; label: string; text: string; title?: string; messageKind?: string }
  | { kind: "ask"; label: string; text: string; title?: string }
  | { kind: "open"; label: string; title?: string; defaultPath?: string; multiple: boolean }
  | { kind: "save"; label: string; title?: string; defaultPath?: string };

export interface NodeWindow {
  label: string;
  title: string;
  url: string;
  visible: boolean;
  focused: boolean;
  width: number;
  height: number;
  minWidth?: number;
  minHeight?: number;
}

export interface NodeHostOptions {
  /** An existing folder (usually a fresh temporary one); every base folder is made below it. */
  root: string;
}

export type NodePlatform = Platform & { host: NodeHost };

type Listener = (payload: unknown) => void;

/**
 * `res` with its body's failures in the same form as the head's: a TypeError
 * whose message is the engine's own text (Node's fetch says "terminated" and
 * hides the reason in `cause`).
 */
function withBodyFailures(res: Response, failure: (err: unknown) => unknown): Response {
  if (!res.body) return res;
  const reader = res.body.getReader();
  const body = new ReadableStream<Uint8Array>(
    {
      async pull(controller) {
        try {
          const { done, value } = await reader.read();
          if (done) controller.close();
          else controller.enqueue(value);
        } catch (err) {
          controller.error(failure(err));
        }
      },
      cancel(reason) {
        return reader.cancel(reason);
      },
    },
    { highWaterMark: 0 },
  );
  const wrapped = new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers });
  Object.defineProperty(wrapped, "url", { value: res.url });
  Object.defineProperty(wrapped, "redirected", { value: res.redirected });
  return wrapped;
}

function argError(cmd: string, key: string, expected: string): Error {
  return new Error(`invalid args \`${key}\` for command \`${cmd}\`: expected ${expected}`);
}

function readRunShellArgs(args: Record<string, unknown>): RunShellArgs {
  const { command, cwd, extraEnv } = args;
  if (typeof command !== "string") throw argError("run_shell", "command", "a string");
  if (typeof cwd !== "string") throw argError("run_shell", "cwd", "a string");
  const pairs = extraEnv ?? [];
  if (
    !Array.isArray(pairs) ||
    !pairs.every((p) => Array.isArray(p) && p.length === 2 && typeof p[0] === "string" && typeof p[1] === "string")
  ) {
    throw argError("run_shell", "extraEnv", "an array of [name, value] string pairs");
  }
  return { command, cwd, extraEnv: pairs as [string, string][] };
}

export class NodeHost {
  readonly root: string;
  readonly folders: Record<BaseDir, string>;
  readonly scope: FsScope;
  /** Paths picked in open and save dialogs: in the file scope until the host ends. */
  readonly picked = new Set<string>();

  /** Every dialog shown, in order. */
  readonly dialogCalls: DialogCall[] = [];
  /** Answers of ask (boolean), open and save (path, a list of paths for a multiple open, or null), first in, first out. */
  readonly dialogAnswers: Array<boolean | string | string[] | null> = [];

  notificationPermission: PermissionState = "granted";
  /** What requestPermission turns a "default" permission into. */
  permissionRequestAnswer: PermissionState = "granted";
  readonly notifications: Array<{ label: string; title: string; body?: string }> = [];

  /** Addresses given to the opener, in order. */
  readonly opened: string[] = [];

  /** The latest set_keep_awake, and every call in order. */
  keepAwake = false;
  readonly keepAwakeCalls: boolean[] = [];

  deepLink: string[] | null = null;

  readonly windows = new Map<string, NodeWindow>();
  private readonly listeners = new Map<string, Map<string, Set<Listener>>>();
  private readonly handlers = new Map<string, CommandHandler>();
  private key: Buffer | null = null;

  constructor(opts: NodeHostOptions) {
    this.root = fs.realpathSync(opts.root);
    const home = `${this.root}/home`;
    // As on the host: Linux has no separate local-data folder, so local data
    // is the data folder, and logs live below it.
    const data = `${home}/.local/share/${APP_IDENTIFIER}`;
    this.folders = {
      home,
      appConfig: `${home}/.config/${APP_IDENTIFIER}`,
      appData: data,
      appLocalData: data,
      appCache: `${home}/.cache/${APP_IDENTIFIER}`,
      appLog: `${data}/logs`,
    };
    for (const dir of Object.values(this.folders)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    this.scope = fsScopeFor({
      config: this.folders.appConfig,
      data: this.folders.appData,
      localData: this.folders.appLocalData,
      cache: this.folders.appCache,
      log: this.folders.appLog,
      home: this.folders.home,
    });
    this.handlers.set("run_shell", (args) => runShell(readRunShellArgs(args)));
    this.handlers.set("machine_id", () => {
      const fromEnv = process.env.COMPUTERNAME ?? process.env.HOSTNAME;
      return fromEnv ?? "unknown-host";
    });
    this.handlers.set("set_keep_awake", (args) => {
      if (typeof args.on !== "boolean") throw argError("set_keep_awake", "on", "a boolean");
      this.keepAwake = args.on;
      this.keepAwakeCalls.push(args.on);
      return null;
    });
    this.windows.set("main", { label: "main", title: APP_NAME, url: "index.html", visible: true, focused: true, width: 1180, height: 760, minWidth: 980, minHeight: 640 });
  }

  /** Answers the host command `cmd` with `handler` (replacing a built-in one). */
  handle(cmd: string, handler: CommandHandler): void {
    this.handlers.set(cmd, handler);
  }

  /** Sends an event to every window, as the host does (deep links, window created). */
  emitAll(event: string, payload?: unknown): void {
    for (const label of [...this.listeners.keys()]) this.emitTo(label, event, payload);
  }

  emitTo(label: string, event: string, payload?: unknown): void {
    for (const listener of [...(this.listeners.get(label)?.get(event) ?? [])]) {
      try {
        listener(payload ?? null);
      } catch (err) {
        console.error(`listener of ${event} failed:`, err);
      }
    }
  }

  private secretKey(): Buffer {
    this.key ??= loadOrCreateKey(`${this.folders.appConfig}/${SECRETS_KEY_FILE}`);
    return this.key;
  }

  private nextAnswer(): boolean | string | string[] | null | undefined {
    return this.dialogAnswers.length > 0 ? this.dialogAnswers.shift() : undefined;
  }

  /** The platform as the front end of the window `label` sees it. */
  platformFor(label = "main"): NodePlatform {
    const host = this;
    const guard = (service: string) => {
      if (!windowAllowed(label)) throw new Error(windowRefusal(service, label));
    };
    const info = (w: NodeWindow): WindowInfo => ({ label: w.label, title: w.title, visible: w.visible, focused: w.focused });
    const windowNamed = (service: string, name: string) => {
      guard(service);
      const w = host.windows.get(name);
      if (!w) throw new Error(`There is no window labelled "${name}".`);
      return w;
    };
    const pick = async (path: string) => {
      host.picked.add(await resolvePath(path));
      return path;
    };
    const picked = async (answer: unknown) => (typeof answer === "string" ? pick(answer) : null);
    // As the native chooser answers: a multiple open answers a list (one queued path is a list of one), never an empty one.
    const pickedMany = async (answer: unknown) => {
      const paths = typeof answer === "string" ? [answer] : Array.isArray(answer) ? answer.filter((p): p is string => typeof p === "string") : [];
      if (paths.length === 0) return null;
      for (const path of paths) await pick(path);
      return paths;
    };

    return {
      host,

      async invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
        refuseOverLimits(args);
        const handler = host.handlers.get(cmd);
        if (!handler) throw new Error(`unknown command "${cmd}"`);
        return (await handler(args, { label })) as T;
      },

      events: {
        async listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
          guard("events.listen");
          let byEvent = host.listeners.get(label);
          if (!byEvent) host.listeners.set(label, (byEvent = new Map()));
          let set = byEvent.get(event);
          if (!set) byEvent.set(event, (set = new Set()));
          const listener = handler as Listener;
          set.add(listener);
          return () => {
            host.listeners.get(label)?.get(event)?.delete(listener);
          };
        },
        async emit(event: string, payload?: unknown) {
          refuseOverLimits({ event, payload });
          guard("events.emit");
          host.emitAll(event, payload);
        },
        async emitTo(target: string, event: string, payload?: unknown) {
          refuseOverLimits({ label: target, event, payload });
          guard("events.emit_to");
          host.emitTo(target, event, payload);
        },
      },

      fs: createNodeFs({
        scope: host.scope,
        picked: host.picked,
        baseDir: (dir) => host.folders[dir],
        guard,
      }),

      http: {
        async fetch(input: string | URL, init?: RequestInit): Promise<Response> {
          guard("http.fetch");
          const url = String(input);
          // Like a page's fetch: every failure but an abort is a TypeError.
          if (!httpAllowed(url)) throw new TypeError(httpRefusal(url));
          const failure = (err: unknown): unknown => {
            if ((err as Error)?.name === "AbortError" || (init?.signal?.aborted && err === init.signal.reason)) return err;
            const cause = (err as { cause?: { message?: string } })?.cause;
            return new TypeError(cause?.message ?? (err as Error).message);
          };
          let res: Response;
          try {
            res = await globalThis.fetch(url, init);
          } catch (err) {
            throw failure(err);
          }
          return withBodyFailures(res, failure);
        },
      },

      dialog: {
        async message(text: string, opts?: { title?: string; kind?: string }) {
          guard("dialog.message");
          host.dialogCalls.push({ kind: "message", label, text, title: opts?.title, messageKind: opts?.kind });
        },
        async ask(text: string, opts?: { title?: string }) {
          guard("dialog.ask");
          host.dialogCalls.push({ kind: "ask", label, text, title: opts?.title });
          return host.nextAnswer() === true;
        },
        async open(opts?: { title?: string; defaultPath?: string; multiple?: boolean }) {
          guard("dialog.open");
          const multiple = opts?.multiple ?? false;
          if (typeof multiple !== "boolean") throw new Error(`invalid argument "multiple": expected true or false`);
          host.dialogCalls.push({ kind: "open", label, title: opts?.title, defaultPath: opts?.defaultPath, multiple });
          return multiple ? pickedMany(host.nextAnswer()) : picked(host.nextAnswer());
        },
        async save(opts?: { title?: string; defaultPath?: string }) {
          guard("dialog.save");
          host.dialogCalls.push({ kind: "save", label, title: opts?.title, defaultPath: opts?.defaultPath });
          return picked(host.nextAnswer());
        },
      },

      notification: {
        async isPermissionGranted() {
          guard("notification.permission_state");
          return host.notificationPermission === "granted";
        },
        async requestPermission() {
          guard("notification.request_permission");
          if (host.notificationPermission === "default") host.notificationPermission = host.permissionRequestAnswer;
          return host.notificationPermission;
        },
        async sendNotification(notice: { title: string; body?: string }) {
          guard("notification.show");
          if (host.notificationPermission !== "granted") return;
          host.notifications.push({ label, title: notice.title, body: notice.body });
        },
      },

      opener: {
        async openUrl(url: string) {
          guard("opener.open_url");
          if (!openerAllowed(url)) throw new Error(openerRefusal(url));
          host.opened.push(url);
        },
      },

      window: {
        currentLabel: () => label,
        async create(opts) {
          guard("window.create");
          if (host.windows.has(opts.label)) throw new Error(`A window labelled "${opts.label}" already exists.`);
          for (const w of host.windows.values()) w.focused = false;
          host.windows.set(opts.label, { ...opts, visible: true, focused: true });
          host.emitAll(WINDOW_CREATED_EVENT, { label: opts.label });
        },
        async list() {
          guard("window.list");
          return [...host.windows.values()].map(info);
        },
        async find(name: string) {
          guard("window.find");
          const w = host.windows.get(name);
          return w ? info(w) : null;
        },
        async focus(name: string) {
          const w = windowNamed("window.focus", name);
          for (const other of host.windows.values()) other.focused = false;
          w.visible = true;
          w.focused = true;
        },
        async show(name: string) {
          windowNamed("window.show", name).visible = true;
        },
        async close(name: string) {
          windowNamed("window.close", name);
          host.windows.delete(name);
          host.listeners.delete(name);
        },
        async setTitle(name: string, title: string) {
          windowNamed("window.set_title", name).title = title;
        },
      },

      app: {
        async getVersion() {
          guard("app.version");
          return APP_VERSION;
        },
        async getName() {
          guard("app.name");
          return APP_NAME;
        },
        async getIdentifier() {
          guard("app.identifier");
          return APP_IDENTIFIER;
        },
      },

      path: {
        async baseDir(dir: BaseDir) {
          guard("path.base_dir");
          const folder = host.folders[dir];
          if (!folder) throw new Error(`Unknown base folder "${dir}".`);
          return folder;
        },
        ...pathops,
      },

      secrets: createNodeSecrets(() => host.secretKey(), guard),

      deepLink: {
        async getCurrent() {
          guard("deep_link.get_current");
          return host.deepLink;
        },
      },
    };
  }
}
