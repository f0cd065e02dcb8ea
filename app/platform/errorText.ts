// The text of anything thrown, as the owner reads it: an error's message, a
// text as it is (the host's failures arrive as plain texts), an object's
// `message`, else its text form. Never throws, whatever was thrown.
export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === "string") return err;
  try {
    if (typeof err === "object" && err !== null && "message" in err) return String(err.message);
    return String(err);
  } catch {
    return "Unknown error";
  }
}
