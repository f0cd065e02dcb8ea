import { step } from "../../tests/fixtures/fakeProvider";
import { setAccountCredentialSource } from "./accountCredentials";
import type { ModelProvider } from "./catalogue";
import { callModel } from "./client";
import { CONVERSATION, SYSTEM, TOOLS } from "../../tests/fixtures/provider/conversation";
import { ProviderError } from "./errors";
import { NO_CODEX_LOGIN_TEXT, parseOpenAIReply } from "./openaiCompatible";
import { useProviderTestKit } from "../../tests/fixtures/provider/kit";
import type { ProviderSettings } from "./settings";

const kit = useProviderTestKit();

describe("chat-completions request", () => {
  it("sends the conversation exactly as the chat-completions interface expects", async () => {
    kit.fake.enqueue(step.text("Done."));
    await callModel("openai", "gpt-5.1", kit.settings, SYSTEM, CONVERSATION, TOOLS);
    const golden = {
      model: "gpt-5.1",
      messages: [
        { role: "system", content: SYSTEM },
        { role: "user", content: "Summarise the notes." },
        {
          role: "assistant",
          content: null,
          tool_calls: [
            { id: "c1", type: "function", function: { name: "read_file", arguments: '{"path":"notes.md"}' } },
            { id: "c2", type: "function", function: { name: "list_files", arguments: "{}" } },
          ],
        },
        { role: "tool", tool_call_id: "c1", content: "# Notes\nShip it." },
        { role: "tool", tool_call_id: "c2", content: "notes.md\nplan.md" },
        {
          role: "assistant",
          content: "Reading the plan too.",
          tool_calls: [
            { id: "c3", type: "function", function: { name: "read_file", arguments: '{"path":"plan.md"}' } },
            { id: "c4", type: "function", function: { name: "mcp_docs_search", arguments: '{"query":"launch","limit":2}' } },
            { id: "c5", type: "function", function: { name: "read_file", arguments: '{"path":"missing.md"}' } },
          ],
        },
        { role: "tool", tool_call_id: "c3", content: "Plan: launch Monday." },
        { role: "tool", tool_call_id: "c4", content: "" },
        { role: "tool", tool_call_id: "c5", content: "Error: no such file" },
      ],
      tools: [
        {
          type: "function",
          function: {
            name: "read_file",
            description: "Read a file of your workspace.",
            parameters: { type: "object", properties: { path: { type: "string", description: "Relative path" } }, required: ["path"] },
          },
        },
        {
          type: "function",
          function: {
            name: "mcp_docs_search",
            description: "Search the docs.",
            parameters: {
              type: "object",
              required: ["query"],
              properties: { query: { type: "string" }, limit: { type: "number" } },
              additionalProperties: false,
            },
          },
        },
      ],
    };
    const [request] = kit.fake.requests;
    expect(request.path).toBe("/openai/v1/chat/completions");
    expect(request.text).toBe(JSON.stringify(golden));
  });

  it("sends an assistant item without tool calls with its text and no tool_calls key, and no tools key without tools", async () => {
    kit.fake.enqueue(step.text("Hi."));
    await callModel("xai", "grok-4", kit.settings, "S", [
      { role: "user", text: "a" },
      { role: "assistant", text: "b", toolCalls: [] },
      { role: "user", text: "c" },
    ]);
    expect(kit.fake.requests[0].text).toBe(
      '{"model":"grok-4","messages":[{"role":"system","content":"S"},{"role":"user","content":"a"},{"role":"assistant","content":"b"},{"role":"user","content":"c"}]}',
    );
  });
});

describe("every provider through callModel", () => {
  it.each<[ModelProvider, string, string | undefined]>([
    ["anthropic", "/anthropic/v1/messages", undefined],
    ["openai", "/openai/v1/chat/completions", "Bearer sk-openai-test"],
    ["gemini", "/gemini/v1beta/openai/chat/completions", "Bearer gem-test"],
    ["xai", "/xai/v1/chat/completions", "Bearer xai-test"],
    ["openrouter", "/openrouter/api/v1/chat/completions", "Bearer or-test"],
    ["ollama", "/ollama/v1/chat/completions", undefined],
    ["ollamaCloud", "/ollama-cloud/v1/chat/completions", "Bearer oc-test"],
  ])("%s goes to %s", async (provider, path, authorization) => {
    kit.fake.enqueue(step.toolCalls([{ id: "k1", name: "list_files" }], { text: `Hello from ${provider}.`, usage: { input: 11, output: 4 } }));
    const reply = await callModel(provider, "some-model", kit.settings, "S", [{ role: "user", text: "hi" }]);
    expect(reply).toEqual({ text: `Hello from ${provider}.`, toolCalls: [{ id: "k1", name: "list_files", args: {} }], inputTokens: 11, outputTokens: 4 });
    const [request] = kit.fake.requests;
    expect(request.path).toBe(path);
    expect(request.body.model).toBe("some-model");
    expect(request.headers.authorization).toBe(authorization);
  });

  it("sends a key with blanks around it without them", async () => {
    kit.fake.enqueue(step.text("ok"));
    await callModel("openrouter", "m", { ...kit.settings, openrouterKey: "\t or-2  " }, "S", [{ role: "user", text: "x" }]);
    expect(kit.fake.requests[0].headers.authorization).toBe("Bearer or-2");
  });

  it("never sends the local Ollama server an authorization header, whatever the other keys hold", async () => {
    kit.fake.enqueue(step.text("ok"));
    await callModel("ollama", "llama3.1", { ...kit.settings, ollamaCloudKey: "oc", openaiKey: "sk" }, "S", [{ role: "user", text: "x" }]);
    expect(kit.fake.requests[0].headers.authorization).toBeUndefined();
  });

  it("in OpenAI account mode sends the Codex key instead of the stored one", async () => {
    setAccountCredentialSource({ openaiAccountKey: async () => "sk-codex" });
    kit.fake.enqueue(step.text("ok"));
    await callModel("openai", "gpt-5", { ...kit.settings, openaiAuthMode: "account" }, "S", [{ role: "user", text: "x" }]);
    expect(kit.fake.requests[0].headers.authorization).toBe("Bearer sk-codex");
  });

  it.each<[string, ModelProvider, Partial<ProviderSettings>, string]>([
    ["openai without a key", "openai", { openaiKey: "" }, "Add your OpenAI (ChatGPT) API key in Settings."],
    ["gemini with a key of blanks", "gemini", { geminiKey: "   " }, "Add your Google Gemini API key in Settings."],
    ["xai without a key", "xai", { xaiKey: "" }, "Add your xAI Grok API key in Settings."],
    ["openrouter without a key", "openrouter", { openrouterKey: "" }, "Add your OpenRouter API key in Settings."],
    ["ollamaCloud without a key", "ollamaCloud", { ollamaCloudKey: "" }, "Add your Ollama Cloud API key in Settings."],
    ["openai account mode without a Codex login, although a key is stored", "openai", { openaiAuthMode: "account", openaiKey: "sk-stored" }, NO_CODEX_LOGIN_TEXT],
  ])("%s raises missingKey without a request", async (_name, provider, change, message) => {
    const error = await callModel(provider, "m", { ...kit.settings, ...change }, "S", [{ role: "user", text: "x" }]).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ProviderError);
    expect(error).toMatchObject({ kind: "missingKey", message });
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("rejects a provider name that is not in the catalogue without a request", async () => {
    await expect(callModel("mystery" as ModelProvider, "m", kit.settings, "S", [])).rejects.toThrow("Unknown model provider: mystery");
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("passes a rate limit on as rateLimited after the retries", async () => {
    kit.fake.enqueue(step.status(429), step.status(429), step.status(429), step.status(429));
    await expect(callModel("gemini", "m", kit.settings, "S", [{ role: "user", text: "x" }], [], undefined, { sleep: kit.sleep })).rejects.toMatchObject({
      kind: "rateLimited",
    });
    expect(kit.pauses).toEqual([1500, 3000, 4500]);
  });
});

describe("chat-completions reply", () => {
  const call = (args: unknown) => ({ choices: [{ message: { content: null, tool_calls: [{ id: "a", function: { name: "f", arguments: args } }] } }] });

  it.each<[string, unknown, object]>([
    [
      "text, tool calls and usage",
      {
        choices: [{ message: { content: "Hi", tool_calls: [{ id: "a", type: "function", function: { name: "f", arguments: '{"x":1}' } }] } }],
        usage: { prompt_tokens: 9, completion_tokens: 2 },
      },
      { text: "Hi", toolCalls: [{ id: "a", name: "f", args: { x: 1 } }], inputTokens: 9, outputTokens: 2 },
    ],
    ["arguments that are not JSON give {}", call("{oops"), { text: "", toolCalls: [{ id: "a", name: "f", args: {} }] }],
    ["empty arguments give {}", call(""), { toolCalls: [{ id: "a", name: "f", args: {} }] }],
    ["absent arguments give {}", call(undefined), { toolCalls: [{ id: "a", name: "f", args: {} }] }],
    ["arguments that are JSON but not an object give {}", call("[1,2]"), { toolCalls: [{ id: "a", name: "f", args: {} }] }],
    ["arguments sent as an object are taken as they are", call({ y: 2 }), { toolCalls: [{ id: "a", name: "f", args: { y: 2 } }] }],
    ["an empty choices list still reads the usage", { choices: [], usage: { prompt_tokens: 3, completion_tokens: 0 } }, { text: "", toolCalls: [], inputTokens: 3, outputTokens: 0 }],
    ["only the first choice is read", { choices: [{ message: { content: "one" } }, { message: { content: "two" } }] }, { text: "one" }],
    ["no usage reports 0 tokens", { choices: [{ message: { content: "a" } }] }, { inputTokens: 0, outputTokens: 0 }],
    ["content that is not a text gives an empty text", { choices: [{ message: { content: [{ type: "text", text: "x" }] } }] }, { text: "" }],
  ])("%s", (_name, answer, expected) => {
    expect(parseOpenAIReply(answer)).toMatchObject(expected);
  });

  it("reads arguments the fake sends as text that is not JSON", async () => {
    kit.fake.enqueue(step.toolCalls([{ id: "z", name: "f", rawArguments: "not json" }]));
    const reply = await callModel("openai", "m", kit.settings, "S", [{ role: "user", text: "x" }]);
    expect(reply.toolCalls).toEqual([{ id: "z", name: "f", args: {} }]);
    expect(reply.text).toBe("");
  });
});
