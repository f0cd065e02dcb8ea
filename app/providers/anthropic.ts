// The Anthropic Messages mapping: one call to /v1/messages, with the API key
// or the signed-in account's access token.
import { anthropicAccountToken } from "./accountCredentials";
import { providerEndpoint } from "./endpoints";
import { ProviderError } from "./errors";
import { postJSONWithRetry, type ModelClientDeps } from "./http";
import type { ProviderSettings } from "./settings";
import { toolSchema } from "./toolSchema";
import type { ModelMessage, ModelReply, ToolCall, ToolDefinition } from "./types";
import { isObject, textOf, tokenCount } from "./wire";

export const ANTHROPIC_VERSION = "2023-06-01";
export const ANTHROPIC_OAUTH_BETA = "oauth-2025-04-20";
export const ANTHROPIC_MAX_TOKENS = 8192;

export const NOT_SIGNED_IN_TEXT =
  "Not signed in to Anthropic. Open Settings → Anthropic and press “Sign in with Anthropic” (or switch to an API key).";
export const NO_ANTHROPIC_KEY_TEXT = "Add your Anthropic API key in Settings.";

type AnthropicSettings = Pick<ProviderSettings, "anthropicKey" | "anthropicAuthMode" | "ollamaBaseURL">;

/** The headers that carry the credential; the key and the account token are never sent together. */
async function credentialHeaders(settings: AnthropicSettings): Promise<Record<string, string>> {
  if (settings.anthropicAuthMode === "account") {
    const token = await anthropicAccountToken();
    if (!token) throw new ProviderError(NOT_SIGNED_IN_TEXT, "missingKey");
    return {
      "anthropic-version": ANTHROPIC_VERSION,
      Authorization: `Bearer ${token}`,
      "anthropic-beta": ANTHROPIC_OAUTH_BETA,
    };
  }
  const key = typeof settings.anthropicKey === "string" ? settings.anthropicKey.trim() : "";
  if (!key) throw new ProviderError(NO_ANTHROPIC_KEY_TEXT, "missingKey");
  return { "anthropic-version": ANTHROPIC_VERSION, "x-api-key": key };
}

/** One Messages item per conversation item; all results of one reply travel in one user item. */
export function anthropicMessages(messages: readonly ModelMessage[]): unknown[] {
  return messages.map((m) => {
    switch (m.role) {
      case "user":
        return { role: "user", content: m.text };
      case "assistant": {
        const blocks: unknown[] = [];
        if (m.text !== "") blocks.push({ type: "text", text: m.text });
        for (const call of m.toolCalls) blocks.push({ type: "tool_use", id: call.id, name: call.name, input: call.args });
        return { role: "assistant", content: blocks };
      }
      case "toolResults":
        return {
          role: "user",
          content: m.results.map((r) => ({ type: "tool_result", tool_use_id: r.callId, content: r.content })),
        };
    }
  });
}

/** The request body, keys in the order the interface documents them. */
export function anthropicRequestBody(
  modelId: string,
  system: string,
  messages: readonly ModelMessage[],
  tools: readonly ToolDefinition[],
): Record<string, unknown> {
  const body: Record<string, unknown> = {
    model: modelId,
    max_tokens: ANTHROPIC_MAX_TOKENS,
    system,
    messages: anthropicMessages(messages),
  };
  if (tools.length > 0) {
    body.tools = tools.map((t) => ({ name: t.name, description: t.description, input_schema: toolSchema(t) }));
  }
  return body;
}

/** Text blocks joined with nothing between them, tool_use blocks as calls; other blocks skipped. */
export function parseAnthropicReply(answer: unknown): ModelReply {
  const root = isObject(answer) ? answer : {};
  const content = Array.isArray(root.content) ? root.content : [];
  let text = "";
  const toolCalls: ToolCall[] = [];
  for (const block of content) {
    if (!isObject(block)) continue;
    if (block.type === "text") {
      text += textOf(block.text);
    } else if (block.type === "tool_use") {
      toolCalls.push({ id: textOf(block.id), name: textOf(block.name), args: isObject(block.input) ? block.input : {} });
    }
  }
  const usage = isObject(root.usage) ? root.usage : {};
  return { text, toolCalls, inputTokens: tokenCount(usage.input_tokens), outputTokens: tokenCount(usage.output_tokens) };
}

export async function callAnthropic(
  modelId: string,
  settings: AnthropicSettings,
  system: string,
  messages: readonly ModelMessage[],
  tools: readonly ToolDefinition[],
  signal?: AbortSignal,
  deps?: Partial<ModelClientDeps>,
): Promise<ModelReply> {
  const headers = await credentialHeaders(settings);
  const body = anthropicRequestBody(modelId, system, messages, tools);
  const answer = await postJSONWithRetry(providerEndpoint("anthropic", settings), headers, body, signal, undefined, deps);
  return parseAnthropicReply(answer);
}
