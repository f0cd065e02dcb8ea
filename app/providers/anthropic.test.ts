import { step } from "../../tests/fixtures/fakeProvider";
import { NO_ANTHROPIC_KEY_TEXT, NOT_SIGNED_IN_TEXT, parseAnthropicReply } from "./anthropic";
import { setAccountCredentialSource } from "./accountCredentials";
import { callModel } from "./client";
import { CONVERSATION, SYSTEM, TOOLS } from "../../tests/fixtures/provider/conversation";
import { ProviderError } from "./errors";
import { useProviderTestKit } from "../../tests/fixtures/provider/kit";

const kit = useProviderTestKit();

describe("Anthropic request", () => {
  it("sends the conversation exactly as the Messages interface expects", async () => {
    kit.fake.enqueue(step.text("Done."));
    await callModel("anthropic", "claude-sonnet-5", kit.settings, SYSTEM, CONVERSATION, TOOLS);
    const golden = {
      model: "claude-sonnet-5",
      max_tokens: 8192,
      system: SYSTEM,
      messages: [
        { role: "user", content: "Summarise the notes." },
        {
          role: "assistant",
          content: [
            { type: "tool_use", id: "c1", name: "read_file", input: { path: "notes.md" } },
            { type: "tool_use", id: "c2", name: "list_files", input: {} },
          ],
        },
        {
          role: "user",
          content: [
            { type: "tool_result", tool_use_id: "c1", content: "# Notes\nShip it." },
            { type: "tool_result", tool_use_id: "c2", content: "notes.md\nplan.md" },
          ],
        },
        {
          role: "assistant",
          content: [
            { type: "text", text: "Reading the plan too." },
            { type: "tool_use", id: "c3", name: "read_file", input: { path: "plan.md" } },
            { type: "tool_use", id: "c4", name: "mcp_docs_search", input: { query: "launch", limit: 2 } },
            { type: "tool_use", id: "c5", name: "read_file", input: { path: "missing.md" } },
          ],
        },
        {
          role: "user",
          content: [
            { type: "tool_result", tool_use_id: "c3", content: "Plan: launch Monday." },
            { type: "tool_result", tool_use_id: "c4", content: "" },
            { type: "tool_result", tool_use_id: "c5", content: "Error: no such file" },
          ],
        },
      ],
      tools: [
        {
          name: "read_file",
          description: "Read a file of your workspace.",
          input_schema: { type: "object", properties: { path: { type: "string", description: "Relative path" } }, required: ["path"] },
        },
        {
          name: "mcp_docs_search",
          description: "Search the docs.",
          input_schema: {
            type: "object",
            required: ["query"],
            properties: { query: { type: "string" }, limit: { type: "number" } },
            additionalProperties: false,
          },
        },
      ],
    };
    const [request] = kit.fake.requests;
    expect(request.path).toBe("/anthropic/v1/messages");
    // Compared as text: the key order is part of the request.
    expect(request.text).toBe(JSON.stringify(golden));
  });

  it("leaves out the tool list when there are no tools", async () => {
    kit.fake.enqueue(step.text("Hi."));
    await callModel("anthropic", "claude-haiku-4-5", kit.settings, "S", [{ role: "user", text: "Hello" }]);
    expect(kit.fake.requests[0].text).toBe(
      '{"model":"claude-haiku-4-5","max_tokens":8192,"system":"S","messages":[{"role":"user","content":"Hello"}]}',
    );
  });

  it("sends the trimmed API key and the version, and no bearer token", async () => {
    kit.fake.enqueue(step.text("Hi."));
    await callModel("anthropic", "m", { ...kit.settings, anthropicKey: "  sk-ant-1 \n" }, "S", [{ role: "user", text: "x" }]);
    const { headers } = kit.fake.requests[0];
    expect(headers["x-api-key"]).toBe("sk-ant-1");
    expect(headers["anthropic-version"]).toBe("2023-06-01");
    expect(headers["content-type"]).toBe("application/json");
    expect(headers.authorization).toBeUndefined();
    expect(headers["anthropic-beta"]).toBeUndefined();
  });

  it("in account mode sends the account's token and ignores a stored API key", async () => {
    setAccountCredentialSource({ anthropicAccessToken: async () => "acc-token" });
    kit.fake.enqueue(step.text("Hi."));
    await callModel("anthropic", "m", { ...kit.settings, anthropicAuthMode: "account" }, "S", [{ role: "user", text: "x" }]);
    const { headers } = kit.fake.requests[0];
    expect(headers.authorization).toBe("Bearer acc-token");
    expect(headers["anthropic-beta"]).toBe("oauth-2025-04-20");
    expect(headers["anthropic-version"]).toBe("2023-06-01");
    expect(headers["x-api-key"]).toBeUndefined();
  });

  it.each<[string, () => void, Record<string, unknown>, string]>([
    ["an empty key", () => {}, { anthropicKey: "" }, NO_ANTHROPIC_KEY_TEXT],
    ["a key of blanks", () => {}, { anthropicKey: " \t " }, NO_ANTHROPIC_KEY_TEXT],
    ["account mode, not signed in", () => {}, { anthropicAuthMode: "account" }, NOT_SIGNED_IN_TEXT],
    ["account mode, refresh failed", () => setAccountCredentialSource({ anthropicAccessToken: async () => { throw new Error("refresh refused"); } }), { anthropicAuthMode: "account" }, NOT_SIGNED_IN_TEXT],
  ])("%s raises missingKey without a request", async (_name, arrange, change, message) => {
    arrange();
    const error = await callModel("anthropic", "m", { ...kit.settings, ...change }, "S", [{ role: "user", text: "x" }]).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ProviderError);
    expect(error).toMatchObject({ kind: "missingKey", message });
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("reads a scripted reply with tool calls and usage from the wire", async () => {
    kit.fake.enqueue(step.toolCalls([{ id: "t1", name: "read_file", args: { path: "a" } }], { text: "Looking.", usage: { input: 120, output: 7 } }));
    const reply = await callModel("anthropic", "m", kit.settings, "S", [{ role: "user", text: "x" }]);
    expect(reply).toEqual({ text: "Looking.", toolCalls: [{ id: "t1", name: "read_file", args: { path: "a" } }], inputTokens: 120, outputTokens: 7 });
  });
});

describe("Anthropic reply", () => {
  it.each<[string, unknown, object]>([
    [
      "text blocks around a tool_use block are joined with nothing between them",
      {
        content: [
          { type: "text", text: "Let me " },
          { type: "tool_use", id: "t", name: "n", input: { a: 1 } },
          { type: "text", text: "check." },
        ],
        usage: { input_tokens: 5, output_tokens: 6 },
      },
      { text: "Let me check.", toolCalls: [{ id: "t", name: "n", args: { a: 1 } }], inputTokens: 5, outputTokens: 6 },
    ],
    ["a tool_use block without input gives {}", { content: [{ type: "tool_use", id: "t", name: "n" }] }, { text: "", toolCalls: [{ id: "t", name: "n", args: {} }] }],
    ["no usage reports 0 tokens", { content: [{ type: "text", text: "a" }] }, { inputTokens: 0, outputTokens: 0 }],
    ["other block types are skipped", { content: [{ type: "thinking", thinking: "hm" }, { type: "text", text: "a" }] }, { text: "a", toolCalls: [] }],
    ["no content list gives an empty reply", { type: "message" }, { text: "", toolCalls: [], inputTokens: 0, outputTokens: 0 }],
    ["an answer that is not an object gives an empty reply", null, { text: "", toolCalls: [] }],
  ])("%s", (_name, answer, expected) => {
    expect(parseAnthropicReply(answer)).toMatchObject(expected);
  });
});
