// The OpenAI-compatible chat-completions mapping, shared by every provider but
// Anthropic: they differ only in their URL and their key.
import { openaiAccountKey } from "./accountCredentials";
import { apiKeyFor, providerInfo, type ModelProvider } from "./catalogue";
import { providerEndpoint } from "./endpoints";
import { ProviderError } from "./errors";
import { postJSONWithRetry, type ModelClientDeps } from "./http";
import type { ProviderSettings } from "./settings";
import { toolSchema } from "./toolSchema";
import type { JsonObject, ModelMessage, ModelReply, ToolCall, ToolDefinition } from "./types";
import { isObject, textOf, tokenCount } from "./wire";

export const NO_CODEX_LOGIN_TEXT =
  "No OpenAI sign-in found. Run `codex login` in a terminal, or switch to an API key in Settings.";

export function missingKeyText(displayName: string): string {
  return `Add your ${displayName} API key in Settings.`;
}

/** The trimmed key to send; "" only for the local Ollama server, which takes none. */
async function resolveKey(provider: ModelProvider, settings: ProviderSettings): Promise<string> {
  if (provider === "openai" && settings.openaiAuthMode === "account") {
    // The stored API key is not a fallback: the owner chose the account.
    const key = await openaiAccountKey();
    if (!key) throw new ProviderError(NO_CODEX_LOGIN_TEXT, "missingKey");
    return key;
  }
  const key = apiKeyFor(settings, provider).trim();
  if (!key && provider !== "ollama") {
    throw new ProviderError(missingKeyText(providerInfo(provider).displayName), "missingKey");
  }
  return key;
}

export function openAIMessages(system: string, messages: readonly ModelMessage[]): unknown[] {
  const out: unknown[] = [{ role: "system", content: system }];
  for (const m of messages) {
    switch (m.role) {
      case "user":
        out.push({ role: "user", content: m.text });
        break;
      case "assistant": {
        const item: Record<string, unknown> = { role: "assistant", content: m.text === "" ? null : m.text };
        if (m.toolCalls.length > 0) {
          item.tool_calls = m.toolCalls.map((c) => ({
            id: c.id,
            type: "function",
            function: { name: c.name, arguments: JSON.stringify(c.args) },
          }));
        }
        out.push(item);
        break;
      }
      case "toolResults":
        for (const r of m.results) out.push({ role: "tool", tool_call_id: r.callId, content: r.content });
        break;
    }
  }
  return out;
}

export function openAIRequestBody(
  modelId: string,
  system: string,
  messages: readonly ModelMessage[],
  tools: readonly ToolDefinition[],
): Record<string, unknown> {
  const body: Record<string, unknown> = { model: modelId, messages: openAIMessages(system, messages) };
  if (tools.length > 0) {
    body.tools = tools.map((t) => ({
      type: "function",
      function: { name: t.name, description: t.description, parameters: toolSchema(t) },
    }));
  }
  return body;
}

/** Arguments as the model wrote them: absent, empty or unparsable text gives {}. */
function parseArguments(raw: unknown): JsonObject {
  // Some compatible servers send the arguments as an object instead of text.
  if (isObject(raw)) return raw;
  if (typeof raw !== "string" || raw.trim() === "") return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

/** Reads choices[0].message and the usage; further choices and the finish reason are ignored. */
export function parseOpenAIReply(answer: unknown): ModelReply {
  const root = isObject(answer) ? answer : {};
  const first = Array.isArray(root.choices) ? root.choices[0] : undefined;
  const message = isObject(first) && isObject(first.message) ? first.message : {};
  const toolCalls: ToolCall[] = [];
  if (Array.isArray(message.tool_calls)) {
    for (const entry of message.tool_calls) {
      if (!isObject(entry)) continue;
      const fn = isObject(entry.function) ? entry.function : {};
      toolCalls.push({ id: textOf(entry.id), name: textOf(fn.name), args: parseArguments(fn.arguments) });
    }
  }
  const usage = isObject(root.usage) ? root.usage : {};
  return {
    text: textOf(message.content),
    toolCalls,
    inputTokens: tokenCount(usage.prompt_tokens),
    outputTokens: tokenCount(usage.completion_tokens),
  };
}

export async function callOpenAICompatible(
  provider: Exclude<ModelProvider, "anthropic">,
  modelId: string,
  settings: ProviderSettings,
  system: string,
  messages: readonly ModelMessage[],
  tools: readonly ToolDefinition[],
  signal?: AbortSignal,
  deps?: Partial<ModelClientDeps>,
): Promise<ModelReply> {
  const key = await resolveKey(provider, settings);
  const headers: Record<string, string> = key ? { Authorization: `Bearer ${key}` } : {};
  const body = openAIRequestBody(modelId, system, messages, tools);
  const answer = await postJSONWithRetry(providerEndpoint(provider, settings), headers, body, signal, undefined, deps);
  return parseOpenAIReply(answer);
}
