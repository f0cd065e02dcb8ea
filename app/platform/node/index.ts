// The platform for front-end tests in Node. Typical use:
//
//   const root = await mkdtemp(join(tmpdir(), "ormex-"));
//   const p = createNodePlatform({ root });
//   installPlatform(p);
//   p.host.dialogAnswers.push(true);            // the next ask() says yes
//   p.host.handle("oauth_listen", () => 53682); // a host command of the test's own
//
// Several windows share one host: `const host = new NodeHost({ root });
// host.platformFor("main"); host.platformFor("company-abc")`.
import { NodeHost, type NodeHostOptions, type NodePlatform } from "./host";

export { NodeHost } from "./host";
export type { CommandHandler, DialogCall, NodeHostOptions, NodePlatform, NodeWindow } from "./host";
export { runShell, capOutput } from "./shell";
export { atomicWrite } from "./fs";

export function createNodePlatform(opts: NodeHostOptions & { label?: string }): NodePlatform {
  return new NodeHost(opts).platformFor(opts.label ?? "main");
}
