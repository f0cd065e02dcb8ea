// The price table: US dollars per million tokens, keyed by model id alone.

export interface ModelPrice {
  readonly input: number;
  readonly output: number;
}

/** The price of every model id that has no row of its own. */
export const DEFAULT_PRICE: ModelPrice = Object.freeze({ input: 0.5, output: 1.5 });

// A Map, not an object literal: a model id such as "constructor" must not find
// something on Object.prototype.
export const PRICE_TABLE: ReadonlyMap<string, ModelPrice> = new Map(
  (
    [
      ["claude-opus-4-8", 5, 25],
      ["claude-fable-5", 10, 50],
      ["claude-sonnet-5", 3, 15],
      ["claude-haiku-4-5", 1, 5],
      ["gpt-5.1", 2.5, 10],
      ["gpt-5", 1.25, 10],
      ["gpt-5-mini", 0.25, 2],
      ["gemini-2.5-pro", 1.25, 10],
      ["gemini-2.5-flash", 0.3, 2.5],
      ["grok-4", 3, 15],
    ] as const
  ).map(([id, input, output]) => [id, Object.freeze({ input, output })]),
);

/** The prices of a model id: its row when the id matches one exactly (case-sensitive), else the default. */
export function priceOf(modelId: string): ModelPrice {
  return PRICE_TABLE.get(modelId) ?? DEFAULT_PRICE;
}

/** Cost in US dollars of one call, unrounded. */
export function tokenCost(modelId: string, inputTokens: number, outputTokens: number): number {
  const price = priceOf(modelId);
  return (inputTokens / 1_000_000) * price.input + (outputTokens / 1_000_000) * price.output;
}
