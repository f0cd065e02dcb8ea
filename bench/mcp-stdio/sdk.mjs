// The baseline: the official MCP TypeScript SDK's stdio client calling the
// same echo tool of the same reference server, one call after another.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

export async function connectSdk(serverPath) {
  const client = new Client({ name: "bench", version: "1" });
  await client.connect(new StdioClientTransport({ command: serverPath, args: ["stdio"], stderr: "ignore" }));
  return client;
}

/** Microseconds per call for `calls` sequential echo calls. */
export async function sdkRound(client, calls) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) {
    await client.callTool({ name: "echo", arguments: { message: `hello ${i}` } });
  }
  return Number(process.hrtime.bigint() - start) / 1000 / calls;
}
