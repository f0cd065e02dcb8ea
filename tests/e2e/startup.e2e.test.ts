import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { describe, it, expect } from "vitest";
import { binaryPath, tempXdgEnv } from "./harness";

function run(env: NodeJS.ProcessEnv, args: string[] = []): Promise<{ code: number | null; stderr: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(binaryPath, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
    child.once("error", reject);
    child.once("exit", (code) => resolve({ code, stderr }));
  });
}

describe("start-up failures", () => {
  it("without a display the program ends with the fatal message", async () => {
    const { env, root } = tempXdgEnv();
    try {
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const r = await run(env);
      expect(r.code).toBe(1);
      expect(r.stderr).toContain("error while building Ormex: cannot open the display");
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  it("refuses a runtime folder that other users may enter", async () => {
    const { env, root } = tempXdgEnv();
    try {
      const { mkdirSync } = await import("node:fs");
      mkdirSync(`${env.XDG_RUNTIME_DIR}/com.zandoro.ormex.desktop`, { mode: 0o777 });
      const { chmodSync } = await import("node:fs");
      chmodSync(`${env.XDG_RUNTIME_DIR}/com.zandoro.ormex.desktop`, 0o777);
      delete env.DISPLAY;
      const r = await run(env);
      expect(r.code).toBe(1);
      expect(r.stderr).toMatch(/error while building Ormex: .*com\.zandoro\.ormex\.desktop is open to other users/);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});
