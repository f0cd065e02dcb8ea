// The provider-neutral shapes of one model call. The agent runtime builds its
// conversations and tool lists from these; nothing here is stored.

/** A JSON object (tool arguments, JSON schemas). */
export type JsonObject = Record<string, unknown>;

/** A tool call asked for by the model. */
export interface ToolCall {
  /** The provider's call id, echoed back in the result. */
  id: string;
  name: string;
  /** {} when the provider sent none or sent text that is not valid JSON. */
  args: JsonObject;
}

/** The answer to one tool call. */
export interface ToolResult {
  /** The `id` of the ToolCall it answers. */
  callId: string;
  /** The tool's name; carried, not sent. */
  name: string;
  content: string;
}

export type ModelMessageRole = "user" | "assistant" | "toolResults";

/** One item of the conversation handed to a call. */
export type ModelMessage =
  | { role: "user"; text: string }
  | { role: "assistant"; text: string; toolCalls: ToolCall[] }
  /** The answers to the tool calls of the assistant item just before, in their order. */
  | { role: "toolResults"; results: ToolResult[] };

/** A tool offered to the model. */
export interface ToolDefinition {
  name: string;
  description: string;
  /** JSON-schema properties of a built-in tool's parameters. */
  properties: JsonObject;
  /** Names of the required parameters of a built-in tool. */
  required: string[];
  /** A connector tool's JSON schema as its server sent it; sent instead of properties and required. */
  schema?: JsonObject;
}

/** The reply of one call, the same shape for every provider. */
export interface ModelReply {
  /** "" when the reply has no text. */
  text: string;
  /** [] when none. */
  toolCalls: ToolCall[];
  /** As the provider reports them; 0 when it reports none. */
  inputTokens: number;
  outputTokens: number;
}
