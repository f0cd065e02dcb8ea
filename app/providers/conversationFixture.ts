// One conversation used by the golden request tests of both mappings: an
// assistant item with an empty text and two tool calls, one with a text and
// three tool calls answered by three results, and both kinds of tool.
import type { ModelMessage, ToolDefinition } from "./types";

export const SYSTEM = "You are Ada, the company's writer.";

export const CONVERSATION: ModelMessage[] = [
  { role: "user", text: "Summarise the notes." },
  {
    role: "assistant",
    text: "",
    toolCalls: [
      { id: "c1", name: "read_file", args: { path: "notes.md" } },
      { id: "c2", name: "list_files", args: {} },
    ],
  },
  {
    role: "toolResults",
    results: [
      { callId: "c1", name: "read_file", content: "# Notes\nShip it." },
      { callId: "c2", name: "list_files", content: "notes.md\nplan.md" },
    ],
  },
  {
    role: "assistant",
    text: "Reading the plan too.",
    toolCalls: [
      { id: "c3", name: "read_file", args: { path: "plan.md" } },
      { id: "c4", name: "mcp_docs_search", args: { query: "launch", limit: 2 } },
      { id: "c5", name: "read_file", args: { path: "missing.md" } },
    ],
  },
  {
    role: "toolResults",
    results: [
      { callId: "c3", name: "read_file", content: "Plan: launch Monday." },
      { callId: "c4", name: "mcp_docs_search", content: "" },
      { callId: "c5", name: "read_file", content: "Error: no such file" },
    ],
  },
];

export const TOOLS: ToolDefinition[] = [
  {
    name: "read_file",
    description: "Read a file of your workspace.",
    properties: { path: { type: "string", description: "Relative path" } },
    required: ["path"],
  },
  {
    name: "mcp_docs_search",
    description: "Search the docs.",
    properties: {},
    required: [],
    schema: {
      $schema: "http://json-schema.org/draft-07/schema#",
      type: "object",
      required: ["query"],
      properties: { query: { type: "string" }, limit: { type: "number" } },
      additionalProperties: false,
    },
  },
];
