import { spawn } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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

  it("a folder at the instance socket's path is moved aside and start-up goes on", async () => {
    const { env, root } = tempXdgEnv();
    try {
      const instance = `${env.XDG_RUNTIME_DIR}/com.zandoro.ormex.desktop`;
      mkdirSync(`${instance}/instance.sock`, { recursive: true, mode: 0o700 });
      writeFileSync(`${instance}/instance.sock/kept.txt`, "kept");
      // Without a display the start ends just after the single-instance check, with its own message.
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const r = await run(env);
      expect(r.stderr).not.toContain("cannot bind");
      expect(r.stderr).toContain("cannot open the display");
      const aside = readdirSync(instance).filter((n) => n.startsWith("instance.sock.moved-"));
      expect(aside).toHaveLength(1);
      expect(readFileSync(`${instance}/${aside[0]}/kept.txt`, "utf8")).toBe("kept");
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
