// A tools/call result flattened into the text an employee's model reads.

export const MAX_RESULT_CHARS = 20_000;
export const NO_CONTENT_TEXT = "(the tool returned no content)";

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** The text of one content item, or null for an item of an unknown type. */
function itemText(item: unknown): string | null {
  if (!isObject(item)) return null;
  switch (item.type) {
    case "text":
      return str(item.text);
    case "image":
      return `[image (${str(item.mimeType) || "image"}) returned — not shown]`;
    case "audio":
      return "[audio returned — not shown]";
    case "resource": {
      const resource = isObject(item.resource) ? item.resource : {};
      return typeof resource.text === "string" ? resource.text : `[binary resource: ${str(resource.uri)}]`;
    }
    case "resource_link":
      return `[link: ${str(item.name)} ${str(item.uri)}]`;
    default:
      return null;
  }
}

export function toolResultText(result: unknown): string {
  const r = isObject(result) ? result : {};
  const content = Array.isArray(r.content) ? r.content : [];
  const texts: string[] = [];
  for (const item of content) {
    const text = itemText(item);
    if (text !== null) texts.push(text);
  }
  if (texts.length === 0 && r.structuredContent !== undefined) {
    texts.push(JSON.stringify(r.structuredContent) ?? "");
  }
  const joined = texts.join("\n");
  if (joined === "") return NO_CONTENT_TEXT;
  return joined.length > MAX_RESULT_CHARS ? `${joined.slice(0, MAX_RESULT_CHARS)}\n…(truncated)` : joined;
}
