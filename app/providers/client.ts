// callModel: one non-streamed chat call to any provider, answered in one
// provider-neutral shape.
import { callAnthropic } from "./anthropic";
import { isModelProvider, type ModelProvider } from "./catalogue";
import type { ModelClientDeps } from "./http";
import { callOpenAICompatible } from "./openaiCompatible";
import type { ProviderSettings } from "./settings";
import type { ModelMessage, ModelReply, ToolDefinition } from "./types";

/**
 * Calls a model. `settings` are the current company's settings, read now, so a
 * key changed in Settings applies to the next call. Raises ProviderError
 * (kinds "http", "network", "rateLimited", "missingKey") or CancelledError
 * when `signal` fires; `deps` is for tests and benchmarks.
 */
export function callModel(
  provider: ModelProvider,
  modelId: string,
  settings: ProviderSettings,
  system: string,
  messages: readonly ModelMessage[],
  tools: readonly ToolDefinition[] = [],
  signal?: AbortSignal,
  deps?: Partial<ModelClientDeps>,
): Promise<ModelReply> {
  if (!isModelProvider(provider)) {
    // A provider name from a damaged data file: say so rather than send a request anywhere.
    return Promise.reject(new Error(`Unknown model provider: ${String(provider)}`));
  }
  if (provider === "anthropic") return callAnthropic(modelId, settings, system, messages, tools, signal, deps);
  return callOpenAICompatible(provider, modelId, settings, system, messages, tools, signal, deps);
}
