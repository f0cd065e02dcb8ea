// The JSON schema sent for a tool's parameters.
import type { JsonObject, ToolDefinition } from "./types";

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * A connector tool sends its server's schema, minus "$schema" (which several
 * providers refuse), always as an object type with a properties object; every
 * other key (such as "required") is copied unchanged and keeps its place. A
 * built-in tool sends its properties and required list.
 */
export function toolSchema(def: ToolDefinition): JsonObject {
  if (def.schema !== undefined && def.schema !== null) {
    const source: JsonObject = isObject(def.schema) ? def.schema : {};
    const copy: JsonObject = {};
    for (const [key, value] of Object.entries(source)) {
      if (key !== "$schema") copy[key] = value;
    }
    copy.type = "object";
    copy.properties = isObject(source.properties) ? source.properties : {};
    return copy;
  }
  return { type: "object", properties: def.properties, required: def.required };
}
