import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { contractCases, type ContractEnv } from "../contract/cases";
import { startContractServer, type ContractServer } from "../contract/server";
import { createNodePlatform } from "./index";

async function freePort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const port = (probe.address() as { port: number }).port;
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

describe("platform contract (Node implementation)", () => {
  let root: string;
  let server: ContractServer;
  let env: ContractEnv;

  beforeAll(async () => {
    root = await mkdtemp(join(tmpdir(), "ormex-contract-"));
    server = await startContractServer();
    env = { platform: createNodePlatform({ root }), server: server.url, closedPort: await freePort() };
  });

  afterAll(async () => {
    await server.close();
    await rm(root, { recursive: true, force: true });
  });

  it.each(contractCases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    await c.run(env);
  });
});
