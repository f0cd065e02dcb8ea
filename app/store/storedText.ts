// Stored values turned into text for messages and labels. A hand-edited or
// damaged file can hold a record where text belongs, even one whose own text
// form throws ({"toString": 0}); naming it must never stop the code that
// noticed it.

/** The value as text: text as it is, numbers and flags written out, anything else named by its kind. */
export function storedText(value: unknown): string {
  switch (typeof value) {
    case "string":
      return value;
    case "number":
    case "boolean":
    case "bigint":
      return String(value);
    case "undefined":
      return "nothing";
    default:
      if (value === null) return "nothing";
      return Array.isArray(value) ? "a list" : "a record";
  }
}
