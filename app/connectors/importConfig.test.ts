import { describe, expect, it } from "vitest";

import {
  INVALID_JSON_TEXT,
  NO_SERVERS_TEXT,
  argsText,
  envText,
  headersText,
  importConnectorConfig,
  parseKeyValueLines,
  splitCommandLine,
} from "./importConfig";

describe("importConnectorConfig", () => {
  it("imports an mcpServers map sorted by name, remote and local", () => {
    const records = importConnectorConfig(
      JSON.stringify({
        mcpServers: {
          b: { command: "npx", args: ["-y", 5], env: { TOKEN: "t" }, type: "stdio", cwd: "/x" },
          a: { url: "https://a.example/mcp", headers: { "X-Key": "k" } },
        },
      }),
    );
    expect(records.map((r) => [r.name, r.transport])).toEqual([
      ["a", "http"],
      ["b", "stdio"],
    ]);
    expect(records[0]).toMatchObject({ url: "https://a.example/mcp", headers: { "X-Key": "k" }, command: "", args: [] });
    expect(records[1]).toMatchObject({ command: "npx", args: ["-y", "5"], env: { TOKEN: "t" }, url: "" });
    for (const r of records) expect(r).toMatchObject({ enabled: true, approval: "writes", allowedEmployeeIDs: null });
    expect(records[0].id).not.toBe(records[1].id);
  });

  it.each([
    ["a single server object", { url: "https://x.example/mcp" }, [["Imported server", "http", "https://x.example/mcp"]]],
    ["a bare map", { z: { command: "uvx" }, y: { url: "https://y/mcp" } }, [["y", "http", "https://y/mcp"], ["z", "stdio", ""]]],
    ["a servers map", { servers: { s: { serverUrl: "https://s/mcp" } } }, [["s", "http", "https://s/mcp"]]],
    ["url and command: remote", { mcpServers: { m: { url: "https://m/mcp", command: "npx" } } }, [["m", "http", "https://m/mcp"]]],
    ["url before serverUrl", { mcpServers: { m: { url: "https://u/mcp", serverUrl: "https://s/mcp" } } }, [["m", "http", "https://u/mcp"]]],
    ["empty url falls to serverUrl", { mcpServers: { m: { url: "", serverUrl: "https://s/mcp" } } }, [["m", "http", "https://s/mcp"]]],
    ["entries without a server are skipped", { mcpServers: { bad: { type: "http" }, ok: { command: "x" } } }, [["ok", "stdio", ""]]],
  ])("%s", (_name, value, expected) => {
    expect(importConnectorConfig(JSON.stringify(value)).map((r) => [r.name, r.transport, r.url])).toEqual(expected);
  });

  it.each([
    ["not JSON", "{mcpServers:", INVALID_JSON_TEXT],
    ["values without url or command", JSON.stringify({ a: { type: "http" }, b: 3 }), NO_SERVERS_TEXT],
    ["a JSON string", JSON.stringify("hello"), NO_SERVERS_TEXT],
    ["null", "null", NO_SERVERS_TEXT],
    ["an empty mcpServers", JSON.stringify({ mcpServers: {} }), NO_SERVERS_TEXT],
  ])("%s fails with the owner's message", (_name, text, message) => {
    expect(() => importConnectorConfig(text)).toThrow(message);
  });

  it("keeps only text-like values of headers and env", () => {
    const [r] = importConnectorConfig(JSON.stringify({ mcpServers: { a: { command: "x", env: { A: "1", B: 2, C: null, D: {} }, args: "nope" } } }));
    expect(r.env).toEqual({ A: "1", B: "2" });
    expect(r.args).toEqual([]);
  });
});

describe("splitCommandLine", () => {
  it.each<[string, string, string[]]>([
    ["quotes, empty argument", `-y "my server" '' x`, ["-y", "my server", "", "x"]],
    ["quoted part joins neighbours", `a"b c"d`, ["ab cd"]],
    ["backslash is ordinary", `C:\\path\\to "x\\"`, ["C:\\path\\to", "x\\"]],
    ["unclosed quote runs to the end", `a "b c`, ["a", "b c"]],
    ["other quote inside quotes", `"it's" 'say "hi"'`, ["it's", 'say "hi"']],
    ["runs of white space", "  a \t\n b  ", ["a", "b"]],
    ["empty text", "", []],
  ])("%s", (_name, text, expected) => {
    expect(splitCommandLine(text)).toEqual(expected);
  });
});

describe("parseKeyValueLines", () => {
  it("reads names and values, skipping what it cannot read", () => {
    expect(parseKeyValueLines("=x\nno separator\nA = b\r\n  \nA2=c=d", "=")).toEqual({ A: "b", A2: "c=d" });
  });

  it("keeps further colons in header values; a later name wins", () => {
    expect(parseKeyValueLines("Referer: https://x.example:8080/a\nX-At: 10:30\nX-At: 11:45", ":")).toEqual({
      Referer: "https://x.example:8080/a",
      "X-At": "11:45",
    });
  });

  it("keeps a name that is also an object member as a plain entry", () => {
    const out = parseKeyValueLines("__proto__=x\nconstructor=y", "=");
    expect(Object.keys(out)).toEqual(["__proto__", "constructor"]);
    expect(out.__proto__).toBe("x");
  });
});

describe("editor text forms", () => {
  it("round-trips plain and spaced arguments, and empty ones", () => {
    const args = ["-y", "@scope/server", "my folder", ""];
    expect(argsText(args)).toBe(`-y @scope/server "my folder" ""`);
    expect(splitCommandLine(argsText(args))).toEqual(args);
  });

  it("does not escape inner quotes, so such arguments do not read back identically", () => {
    const args = ['say "hi" now'];
    expect(argsText(args)).toBe('"say "hi" now"');
    expect(splitCommandLine(argsText(args))).not.toEqual(args);
  });

  it("writes variables and headers one per line", () => {
    expect(envText({ A: "1", B: "x=y" })).toBe("A=1\nB=x=y");
    expect(headersText({ Authorization: "Bearer t", "X-A": "b" })).toBe("Authorization: Bearer t\nX-A: b");
    expect(parseKeyValueLines(headersText({ "X-Url": "http://a:1/b" }), ":")).toEqual({ "X-Url": "http://a:1/b" });
  });
});
