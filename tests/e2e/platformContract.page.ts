// Bundled into the page by platform.e2e.test.ts: runs one contract case
// against the WebKit implementation of the platform, inside the real window.
import { contractCases } from "../../app/platform/contract/cases";
import { createWebkitPlatform } from "../../app/platform/webkit";

const platform = createWebkitPlatform();

(window as unknown as { __ormexContract: unknown }).__ormexContract = {
  names: contractCases.map((c) => c.name),
  async run(name: string, server: string, closedPort: number): Promise<{ ok: boolean; message?: string }> {
    const c = contractCases.find((x) => x.name === name);
    if (!c) return { ok: false, message: `no case named ${name}` };
    try {
      await c.run({ platform, server, closedPort });
      return { ok: true };
    } catch (err) {
      return { ok: false, message: err instanceof Error ? `${err.message}\n${err.stack ?? ""}` : String(err) };
    }
  },
};
