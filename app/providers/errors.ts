// The errors of a model call. The agent runtime decides on them: "rateLimited",
// "http" and "network" may fail over to a backup model, "rateLimited" without a
// backup pauses the employee, "missingKey" is a plain error, and CancelledError
// ends the turn as stopped.

export type ProviderErrorKind = "http" | "network" | "rateLimited" | "missingKey";

export class ProviderError extends Error {
  readonly kind: ProviderErrorKind;

  constructor(message: string, kind: ProviderErrorKind = "http") {
    super(message);
    this.name = "ProviderError";
    this.kind = kind;
  }
}

/** Raised when the call's cancel signal has fired. */
export class CancelledError extends Error {
  constructor() {
    super("cancelled");
    this.name = "CancelledError";
  }
}

export function isProviderError(e: unknown): e is ProviderError {
  return e instanceof ProviderError;
}

export function isCancelledError(e: unknown): e is CancelledError {
  return e instanceof CancelledError;
}
