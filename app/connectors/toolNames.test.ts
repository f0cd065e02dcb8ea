import { describe, expect, it } from "vitest";

import type { ConnectorRecord, ConnectorTool } from "../store/model";
import { newConnector } from "./records";
import { connectorToolMap, exposedToolName, fnv1aHex, serverLabels, slugLabel } from "./toolNames";

const tool = (name: string): ConnectorTool => ({ name, description: "", inputSchema: { type: "object" }, readOnly: false });

function connector(name: string, tools: string[], over: Partial<ConnectorRecord> = {}): ConnectorRecord {
  return { ...newConnector(name), tools: tools.map(tool), ...over };
}

describe("slugLabel", () => {
  it.each([
    ["GitHub Enterprise (Prod)", 18, "github_enterprise"],
    ["Search Issues", 64, "search_issues"],
    ["__a--b__", 64, "a_b"],
    ["Café Zürich", 64, "caf_z_rich"],
    ["日本語", 64, ""],
    ["abc_def", 4, "abc"],
  ])("%s (max %i) → %s", (text, max, expected) => {
    expect(slugLabel(text, max)).toBe(expected);
  });
});

describe("fnv1aHex", () => {
  it.each([
    ["", "811c9dc5"],
    ["a", "e40c292c"],
    ["foobar", "bf9cf968"],
  ])("%j → %s", (text, hex) => {
    expect(fnv1aHex(text)).toBe(hex);
  });

  it("hashes UTF-16 code units, not UTF-8 bytes", () => {
    // "é" is one code unit (0xe9); over UTF-8 bytes (c3 a9) the hash would differ.
    let h = 2166136261;
    h = Math.imul(h ^ 0xe9, 16777619) >>> 0;
    expect(fnv1aHex("é")).toBe(h.toString(16).padStart(8, "0"));
  });
});

describe("exposed names", () => {
  it("joins the server and tool labels", () => {
    expect(exposedToolName("github_enterprise", "Search Issues")).toBe("mcp_github_enterprise_search_issues");
  });

  it("shortens long names to 57 characters, an underscore and 6 hex digits of the server's tool name", () => {
    const toolName = "Create or update a very long named record in the remote workspace database table";
    const name = exposedToolName("github_enterprise", toolName);
    expect(name).toHaveLength(64);
    expect(name.slice(0, 57)).toBe("mcp_github_enterprise_create_or_update_a_very_long_named_");
    expect(name.slice(57)).toBe(`_${fnv1aHex(toolName).slice(0, 6)}`);
  });

  it("labels servers uniquely in stored order, whatever their state", () => {
    const cs = [
      connector("Notion", []),
      connector("notion!", [], { enabled: false }),
      connector("NOTION", [], { allowedEmployeeIDs: [] }),
      connector("%%%", []),
      connector("", []),
    ];
    expect([...serverLabels(cs).values()]).toEqual(["notion", "notion2", "notion3", "server", "server2"]);
  });
});

describe("connectorToolMap", () => {
  const me = { id: "e1" };

  it("offers the usable connectors' enabled tools, first name wins", () => {
    const a = connector("Wiki", ["Search", "search", "Edit Page"], { disabledTools: ["Edit Page"] });
    const b = connector("Off", ["x"], { enabled: false });
    const c = connector("Private", ["y"], { allowedEmployeeIDs: ["e2"] });
    const d = connector("Mine", ["z"], { allowedEmployeeIDs: ["e1"] });
    const map = connectorToolMap(me, [a, b, c, d]);
    expect([...map.keys()]).toEqual(["mcp_wiki_search", "mcp_mine_z"]);
    expect(map.get("mcp_wiki_search")).toEqual({ connector: a, tool: a.tools[0] });
  });

  it("numbers labels over every connector, also those the employee may not use", () => {
    const hidden = connector("Notion", ["a"], { allowedEmployeeIDs: [] });
    const shown = connector("Notion", ["a"]);
    expect([...connectorToolMap(me, [hidden, shown]).keys()]).toEqual(["mcp_notion2_a"]);
  });
});
