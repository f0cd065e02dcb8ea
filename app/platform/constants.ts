// Names and marks shared by both implementations of the platform and by the host.

/** Sent to every window on a deep link; the payload is the list of URLs. */
export const DEEP_LINK_EVENT = "deep-link";

/** Sent to every window when a window was created; the payload is `{ label }`. */
export const WINDOW_CREATED_EVENT = "window-created";

/** Every protected text starts with this mark; the rest is base64 of nonce, ciphertext and tag. */
export const PROTECTED_PREFIX = "ormex-secret:v1:";

export const APP_NAME = "Ormex";
export const APP_VERSION = "1.1.2";
export const APP_IDENTIFIER = "com.zandoro.ormex.desktop";

export function isProtectedText(text: string): boolean {
  return typeof text === "string" && text.startsWith(PROTECTED_PREFIX) && text.length > PROTECTED_PREFIX.length;
}

/** The failure of reveal(): the same text on both implementations, never holding the value. */
export const REVEAL_FAILURE =
  "This secret can't be read: it was protected under another key or the stored text is damaged. Enter it again.";

/**
 * How a write built on an earlier one fails when that write's runs are not at
 * hand (another write came between, the file was replaced, the host started
 * afresh): nothing was written, and the text has to be sent whole.
 */
export const BUILT_ON_GONE = "the earlier write this text builds on is not at hand; nothing was written";

export function isBuiltOnGone(err: unknown): boolean {
  return err instanceof Error && err.message.includes(BUILT_ON_GONE);
}
