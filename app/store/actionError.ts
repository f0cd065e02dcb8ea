// The error a store action throws when it refuses its input: a `kind` for code
// and a sentence for the owner or the employee whose tool called it.
export class StoreActionError extends Error {
  constructor(
    readonly kind: string,
    message: string,
  ) {
    super(message);
    this.name = "StoreActionError";
  }
}
