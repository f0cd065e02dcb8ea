// What the front end can ask of the host. Two implementations exist: the real
// one over the WebKit bridge (webkit/) and one for Node (node/) used by the
// front-end tests. Both pass the same contract suite.
//
// Failures reject with an Error whose message is the host's plain failure
// text: callers parse some of them ("rpc:<code>:<message>").

/** Named base folders. Relative paths given with a base folder resolve under it. */
export type BaseDir = "appData" | "appConfig" | "appLocalData" | "appCache" | "appLog" | "home";

export interface FsOptions {
  baseDir?: BaseDir;
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

/** A text whole, or its pieces in order, or its pieces as they are made. */
export type TextToWrite = string | readonly string[] | AsyncIterable<string>;

/**
 * A piece of a JSON text that the file keeps a name for: the next write of
 * the same file may send just the name for a run that has not changed. With
 * `text`, the text belongs to the run named `key` (consecutive pieces of one
 * key are one run); without it, the piece is the whole run of that key as the
 * write named by `builtOn` wrote it.
 */
export interface KeyedPiece {
  key: string;
  text?: string;
}

/** Shown an element of an array directly inside a JSON file's root object: the member's name, the element, and the array that holds it. */
export type JsonElementVisitor = (member: string, element: unknown, list: unknown[]) => void;

/** Compact JSON whole, or its pieces (some of them keyed) in order or as they are made. */
export type JsonToWrite = TextToWrite | readonly (string | KeyedPiece)[] | AsyncIterable<string | KeyedPiece>;

export interface JsonReadOptions extends FsOptions {
  /**
   * Asks that the next write of the file may build on the file as read, as
   * on an earlier write: the elements of each array directly inside the root
   * object keyed in blocks of `blockRecords`, as jsonTextPieces keys them
   * (`"member"#k`). `named` is told the name that write gives as `builtOn`,
   * when the file could be read so (a long file, parsed as it crossed); a
   * file service that cannot never tells it.
   */
  keyedBlocks?: { blockRecords: number; named(id: string): void };
}

export interface JsonWriteOptions extends FsOptions {
  /** Names this write, so that the next write of the file can build on its keyed runs. */
  id?: string;
  /** The write (its `id`) whose keyed runs the pieces without text stand for: the last one of this file. */
  builtOn?: string;
}

export interface FsService {
  exists(path: string, opts?: FsOptions): Promise<boolean>;
  /** Makes the folder; with `recursive` its missing parents too, and an existing folder is no error. */
  mkdir(path: string, opts?: FsOptions & { recursive?: boolean }): Promise<void>;
  readDir(path: string, opts?: FsOptions): Promise<DirEntry[]>;
  readFile(path: string, opts?: FsOptions): Promise<Uint8Array>;
  readTextFile(path: string, opts?: FsOptions): Promise<string>;
  readTextFileLines(path: string, opts?: FsOptions): Promise<AsyncIterable<string>>;
  /**
   * Atomic: a reader sees the old file or the new one, never a part. A long
   * text may be given as its pieces in order (they are written as one text),
   * so that it never has to be joined into one string in the page, or as
   * pieces still being made (the first go out while later ones are made; if
   * making one fails, the file is left as it was); a text given whole is one
   * call and keeps to the limits of one (callLimits.ts).
   */
  writeTextFile(path: string, text: TextToWrite, opts?: FsOptions): Promise<void>;
  /**
   * A JSON file's value: what `JSON.parse(await readTextFile(path, opts))`
   * gives, or rejects with (a read failure as readTextFile rejects, text that
   * does not parse with JSON.parse's SyntaxError). A long file crosses without
   * its indentation and is parsed while it crosses (webkit/fs.ts).
   *
   * `eachElement` is shown elements of the arrays directly inside the root
   * object, in order, as they are parsed, with the member's name and the
   * array that holds them: some arrays, all of them or none, and arrays the
   * value may not hold in the end (a file parsed again). What it has seen of
   * an array counts only when the value's member is that array and it saw
   * all of its elements.
   */
  readJsonFile(path: string, opts?: JsonReadOptions, eachElement?: JsonElementVisitor): Promise<unknown>;
  /**
   * Writes `JSON.stringify(value, null, 2)` of the value whose compact text
   * (`JSON.stringify(value)`) is given, whole or in pieces as writeTextFile
   * takes a text, and atomically as it writes: the indentation is added on the
   * far side, so that it never has to cross. A text that is not complete JSON
   * rejects and leaves the file as it was. Keyed pieces (KeyedPiece) let the
   * next write of the file, built on this one, leave out the runs that have
   * not changed: it rejects with BUILT_ON_GONE, writing nothing, when it
   * cannot have them.
   */
  writeJsonFile(path: string, compact: JsonToWrite, opts?: JsonWriteOptions): Promise<void>;
  copyFile(from: string, to: string, opts?: { fromPathBaseDir?: BaseDir; toPathBaseDir?: BaseDir }): Promise<void>;
  /** Removes a file, or a folder (with `recursive` its content too). */
  remove(path: string, opts?: FsOptions & { recursive?: boolean }): Promise<void>;
}

export interface HttpService {
  /** A standard Response whose body streams chunk by chunk; `init.signal` aborts before and during the body. */
  fetch(input: string | URL, init?: RequestInit): Promise<Response>;
}

export type MessageKind = "info" | "warning" | "error";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface DialogService {
  message(text: string, opts?: { title?: string; kind?: MessageKind }): Promise<void>;
  /** Yes-or-no confirmation; true for yes. */
  ask(text: string, opts?: { title?: string; kind?: MessageKind }): Promise<boolean>;
  /**
   * The picked path, or with `multiple: true` the list of picked paths (never
   * empty); null when cancelled. Every picked path joins the file scope until
   * the program ends.
   */
  open(opts?: { title?: string; filters?: FileFilter[]; defaultPath?: string; multiple?: boolean }): Promise<string | string[] | null>;
  save(opts?: { title?: string; filters?: FileFilter[]; defaultPath?: string }): Promise<string | null>;
}

export type PermissionState = "granted" | "denied" | "default";

export interface NotificationService {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<PermissionState>;
  sendNotification(notice: { title: string; body?: string }): Promise<void>;
}

export interface OpenerService {
  /** Only "mailto:", "tel:", "http:" and "https:" addresses. */
  openUrl(url: string): Promise<void>;
}

export interface WindowInfo {
  label: string;
  title: string;
  visible: boolean;
  focused: boolean;
}

export interface WindowService {
  /** The label of the window this front end runs in. */
  currentLabel(): string;
  create(opts: { label: string; url: string; title: string; width: number; height: number; minWidth?: number; minHeight?: number }): Promise<void>;
  list(): Promise<WindowInfo[]>;
  find(label: string): Promise<WindowInfo | null>;
  focus(label: string): Promise<void>;
  show(label: string): Promise<void>;
  close(label: string): Promise<void>;
  setTitle(label: string, title: string): Promise<void>;
}

export interface AppInfoService {
  getVersion(): Promise<string>;
  getName(): Promise<string>;
  getIdentifier(): Promise<string>;
}

export interface PathService {
  /** Absolute path of a named base folder. */
  baseDir(dir: BaseDir): Promise<string>;
  join(...parts: string[]): string;
  normalize(path: string): string;
  basename(path: string): string;
  dirname(path: string): string;
  extname(path: string): string;
  isAbsolute(path: string): boolean;
}

export interface SecretsService {
  /** Protects a value under the user's key; the returned text is safe to store in a file. */
  protect(value: string): Promise<string>;
  /** The clear value of a protected text; rejects with a clear text when it cannot be revealed. */
  reveal(protectedText: string): Promise<string>;
  /** Forgets what protect() stored for this text, when anything. */
  remove(protectedText: string): Promise<void>;
  /** Whether a stored text is protected (else it is a clear value of an older file). */
  isProtected(text: string): boolean;
}

export type Unlisten = () => void;

export interface EventService {
  listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

export interface DeepLinkService {
  /** The links the program was started with (always empty here: a starting link is not acted on). */
  getCurrent(): Promise<string[] | null>;
}

export interface Platform {
  /** The host commands ("run_shell", "mcp_stdio_request", ...) with camelCase argument keys. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  events: EventService;
  fs: FsService;
  http: HttpService;
  dialog: DialogService;
  notification: NotificationService;
  opener: OpenerService;
  window: WindowService;
  app: AppInfoService;
  path: PathService;
  secrets: SecretsService;
  deepLink: DeepLinkService;
}
