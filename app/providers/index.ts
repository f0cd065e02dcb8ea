// The model providers: catalogue, prices, the model client and its errors.
export type { ModelProvider, ProviderInfo } from "./catalogue";
export { MODEL_PROVIDERS, PROVIDER_CATALOGUE, providerInfo, isModelProvider, apiKeyFor } from "./catalogue";
export type { ModelPrice } from "./prices";
export { PRICE_TABLE, DEFAULT_PRICE, priceOf, tokenCost } from "./prices";
export type { ProviderSettings, ProviderAuthMode } from "./settings";
export { DEFAULT_OLLAMA_BASE_URL } from "./settings";
export type { ModelMessage, ModelMessageRole, ModelReply, ToolCall, ToolResult, ToolDefinition, JsonObject } from "./types";
export type { ProviderErrorKind } from "./errors";
export { ProviderError, CancelledError, isProviderError, isCancelledError } from "./errors";
export type { ModelClientDeps, FetchLike } from "./http";
export { postJSONWithRetry, delayMs, setModelClientDeps, DEFAULT_ATTEMPTS } from "./http";
export { providerEndpoint } from "./endpoints";
export { toolSchema } from "./toolSchema";
export type { AccountCredentialSource } from "./accountCredentials";
export { setAccountCredentialSource } from "./accountCredentials";
export { callModel } from "./client";
