// Two V8 heap snapshots compared by constructor: what grew between them.
import { readFileSync } from "node:fs";

/** Count and self size of the nodes of one snapshot, by kind and constructor name. */
export function summarise(file) {
  const { snapshot, nodes, strings } = JSON.parse(readFileSync(file, "utf8"));
  const fields = snapshot.meta.node_fields;
  const types = snapshot.meta.node_types[0];
  const width = fields.length;
  const typeAt = fields.indexOf("type");
  const nameAt = fields.indexOf("name");
  const sizeAt = fields.indexOf("self_size");
  const groups = new Map();
  for (let i = 0; i < nodes.length; i += width) {
    const type = types[nodes[i + typeAt]];
    // Strings and code are grouped by kind; the rest by the constructor or function name.
    const name = type === "object" || type === "closure" || type === "native" ? `${type} ${strings[nodes[i + nameAt]]}` : type;
    const g = groups.get(name) ?? { count: 0, size: 0 };
    g.count++;
    g.size += nodes[i + sizeAt];
    groups.set(name, g);
  }
  return groups;
}

/** The `top` groups whose self size grew the most from `before` to `after`. */
export function compareSnapshots(before, after, top = 25) {
  const a = summarise(before);
  const b = summarise(after);
  const rows = [];
  for (const [name, g] of b) {
    const was = a.get(name) ?? { count: 0, size: 0 };
    rows.push({ name, count: g.count - was.count, size: g.size - was.size });
  }
  return rows.sort((x, y) => y.size - x.size).slice(0, top);
}
