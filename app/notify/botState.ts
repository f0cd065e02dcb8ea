// The Telegram bot's state of one window, in memory only: the current poll
// loop (which also says whether the bot runs and with which token), the
// employee plain messages go to, and the listener of status texts.

/** One poll loop. A start makes a new one; only the current one may act. */
export interface PollLoop {
  token: string;
  /** The next update id to ask for. */
  offset: number;
  /** Ends the loop's request or pause at once. */
  abort: AbortController;
}

export interface BotWindow {
  /** The running loop; null while the bot is stopped. */
  current: PollLoop | null;
  /** Where the last loop stopped, so a restart with the same token does not handle its updates again. */
  resume: { token: string; offset: number; at: number } | null;
  /** Loops (with their handlers) that have not ended yet. */
  live: Set<Promise<void>>;
  /** The employee plain messages go to; not saved, kept across company switches. */
  chosenEmployeeId: string | null;
  listener: ((status: string) => void) | null;
}

const windows = new WeakMap<object, BotWindow>();

export function botWindow(store: object): BotWindow {
  let w = windows.get(store);
  if (!w) {
    w = { current: null, resume: null, live: new Set(), chosenEmployeeId: null, listener: null };
    windows.set(store, w);
  }
  return w;
}
