import { DEFAULT_BUILD_SETTINGS, overrideBuildSettings } from "../buildSettings";
import type { ModelProvider } from "./catalogue";
import { providerEndpoint } from "./endpoints";
import { toolSchema } from "./toolSchema";

describe("providerEndpoint", () => {
  afterEach(() => overrideBuildSettings(null));
  const local = { ollamaBaseURL: "http://localhost:11434" };

  it.each<[ModelProvider, string]>([
    ["anthropic", "https://api.anthropic.com/v1/messages"],
    ["openai", "https://api.openai.com/v1/chat/completions"],
    ["gemini", "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions"],
    ["xai", "https://api.x.ai/v1/chat/completions"],
    ["openrouter", "https://openrouter.ai/api/v1/chat/completions"],
    ["ollama", "http://localhost:11434/v1/chat/completions"],
    ["ollamaCloud", "https://ollama.com/v1/chat/completions"],
  ])("%s → %s with the default build settings", (provider, url) => {
    overrideBuildSettings({ ...DEFAULT_BUILD_SETTINGS });
    expect(providerEndpoint(provider, local)).toBe(url);
  });

  it.each([
    ["http://box:11434", "http://box:11434/v1/chat/completions"],
    ["http://box:11434/", "http://box:11434/v1/chat/completions"],
    ["http://box:11434//", "http://box:11434//v1/chat/completions"],
    ["http://box:11434/ollama", "http://box:11434/ollama/v1/chat/completions"],
  ])("the Ollama base %s gives %s (only one trailing / is removed)", (base, url) => {
    expect(providerEndpoint("ollama", { ollamaBaseURL: base })).toBe(url);
  });

  it("follows the build settings in force", () => {
    overrideBuildSettings({ xaiApiURL: "http://127.0.0.1:9/xai/" });
    expect(providerEndpoint("xai", local)).toBe("http://127.0.0.1:9/xai/v1/chat/completions");
  });
});

describe("toolSchema", () => {
  const base = { name: "t", description: "d", properties: { p: { type: "string" } }, required: ["p"] };

  it("sends a built-in tool's properties and required list", () => {
    expect(toolSchema(base)).toEqual({ type: "object", properties: { p: { type: "string" } }, required: ["p"] });
  });

  it.each([
    [
      "drops $schema and adds empty properties",
      { $schema: "http://json-schema.org/draft-07/schema#", type: "object", required: ["a"] },
      { type: "object", required: ["a"], properties: {} },
    ],
    ["forces the object type and keeps the other keys", { type: "string", properties: { a: {} }, title: "T" }, { type: "object", properties: { a: {} }, title: "T" }],
    ["replaces properties that are not an object", { properties: ["a"] }, { properties: {}, type: "object" }],
    ["an empty schema", {}, { type: "object", properties: {} }],
  ])("a connector schema: %s", (_name, schema, expected) => {
    const sent = toolSchema({ ...base, schema });
    expect(sent).toEqual(expected);
    expect(JSON.stringify(sent)).toBe(JSON.stringify(expected));
  });

  it("leaves the connector's own schema unchanged", () => {
    const schema = { $schema: "x", required: ["a"] };
    toolSchema({ ...base, schema });
    expect(schema).toEqual({ $schema: "x", required: ["a"] });
  });
});
