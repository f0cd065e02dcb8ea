// What only the Node implementation can show: symlinks and files made behind
// its back, test controls of the desktop services, several windows, and the
// faithful run_shell.
import { spawn } from "node:child_process";
import * as fs from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { DEEP_LINK_EVENT, WINDOW_CREATED_EVENT } from "../constants";
import { createNodePlatform, NodeHost, runShell, type NodePlatform } from "./index";

let root: string;
let p: NodePlatform;

beforeEach(async () => {
  root = await fs.mkdtemp(join(tmpdir(), "ormex-node-"));
  p = createNodePlatform({ root });
});

afterEach(async () => {
  await fs.rm(root, { recursive: true, force: true });
});

const NOT_ALLOWED = /^Not allowed: /;
const THROUGH_LINK = /^Not allowed: fs\.write_text does not write through the symbolic link/;

describe("windows that may not use the platform", () => {
  it.each([
    ["fs.exists", (q: NodePlatform) => q.fs.exists("x", { baseDir: "appData" })],
    ["fs.writeTextFile", (q: NodePlatform) => q.fs.writeTextFile("x", "y", { baseDir: "appData" })],
    ["http.fetch", (q: NodePlatform) => q.http.fetch("https://example.com/")],
    ["dialog.message", (q: NodePlatform) => q.dialog.message("hi")],
    ["notification.sendNotification", (q: NodePlatform) => q.notification.sendNotification({ title: "t" })],
    ["opener.openUrl", (q: NodePlatform) => q.opener.openUrl("https://example.com/")],
    ["window.list", (q: NodePlatform) => q.window.list()],
    ["app.getVersion", (q: NodePlatform) => q.app.getVersion()],
    ["path.baseDir", (q: NodePlatform) => q.path.baseDir("appData")],
    ["secrets.protect", (q: NodePlatform) => q.secrets.protect("v")],
    ["events.emit", (q: NodePlatform) => q.events.emit("e")],
    ["deepLink.getCurrent", (q: NodePlatform) => q.deepLink.getCurrent()],
  ])("a window labelled x is refused %s", async (_name, call) => {
    const x = p.host.platformFor("x");
    await expect(call(x)).rejects.toThrow(/is not allowed in the window "x"/);
    expect(p.host.dialogCalls).toEqual([]);
    expect(p.host.opened).toEqual([]);
  });

  it("a company window may use them, and every window may call host commands", async () => {
    const company = p.host.platformFor("company-c1");
    await company.fs.writeTextFile("c.txt", "ok", { baseDir: "appData" });
    expect(await company.fs.readTextFile("c.txt", { baseDir: "appData" })).toBe("ok");
    const x = p.host.platformFor("x");
    await expect(x.invoke("set_keep_awake", { on: true })).resolves.toBeNull();
  });
});

describe("file scope against symlinks and files made outside the platform", () => {
  it("symlinks out of the application folders are refused; inside they are followed", async () => {
    const data = await p.path.baseDir("appData");
    const outside = join(root, "outside");
    await fs.mkdir(outside);
    await fs.writeFile(join(outside, "secret.txt"), "outside");
    await fs.symlink(outside, join(data, "to-outside"));
    await fs.symlink(join(outside, "new.txt"), join(data, "dangling"));
    await fs.writeFile(join(data, "inside.txt"), "inside");
    await fs.symlink(join(data, "inside.txt"), join(data, "to-inside"));

    await expect(p.fs.readFile("to-outside/secret.txt", { baseDir: "appData" })).rejects.toThrow(NOT_ALLOWED);
    await expect(p.fs.readDir("to-outside", { baseDir: "appData" })).rejects.toThrow(NOT_ALLOWED);
    await expect(p.fs.mkdir("to-outside/sub", { baseDir: "appData" })).rejects.toThrow(NOT_ALLOWED);
    await expect(p.fs.writeTextFile("dangling", "x", { baseDir: "appData" })).rejects.toThrow(NOT_ALLOWED);
    await expect(fs.access(join(outside, "new.txt"))).rejects.toThrow();
    expect(await p.fs.readTextFile("to-inside", { baseDir: "appData" })).toBe("inside");

    // A write never goes through a link in its last component, even one that stays inside.
    await expect(p.fs.writeTextFile("to-inside", "changed", { baseDir: "appData" })).rejects.toThrow(THROUGH_LINK);
    expect((await fs.lstat(join(data, "to-inside"))).isSymbolicLink()).toBe(true);
    expect(await fs.readFile(join(data, "inside.txt"), "utf8")).toBe("inside");

    // Removing a link removes the link, never what it points to.
    await p.fs.remove("to-outside", { baseDir: "appData", recursive: true });
    expect(await fs.readFile(join(outside, "secret.txt"), "utf8")).toBe("outside");
    expect((await p.fs.readDir("", { baseDir: "appData" })).map((e) => e.name)).toEqual(["dangling", "inside.txt", "logs", "to-inside"]);
  });

  it("a data file replaced by a link into the home folder is neither written nor copied onto, and removal takes the link", async () => {
    const data = await p.path.baseDir("appData");
    const home = await p.path.baseDir("home");
    await fs.writeFile(join(home, ".bashrc"), "owner's");
    await fs.mkdir(join(data, "c1"));
    await fs.symlink(join(home, ".bashrc"), join(data, "c1", "ormex-data.json"));
    await fs.writeFile(join(data, "c1", "other.json"), "{}");
    const refusals: [string, () => Promise<unknown>][] = [
      ["write", () => p.fs.writeTextFile("c1/ormex-data.json", "{}", { baseDir: "appData" })],
      ["copy", () => p.fs.copyFile("c1/other.json", "c1/ormex-data.json", { fromPathBaseDir: "appData", toPathBaseDir: "appData" })],
      ["write after a missing folder and ..", () => p.fs.writeTextFile("c1/x/../ormex-data.json", "{}", { baseDir: "appData" })],
    ];
    for (const [what, call] of refusals) await expect(call(), what).rejects.toThrow(/^Not allowed: fs\.\w+ does not write through the symbolic link/);
    await p.fs.remove("c1/ormex-data.json", { baseDir: "appData" });
    expect(await fs.readFile(join(home, ".bashrc"), "utf8")).toBe("owner's");
    expect(await fs.readdir(join(data, "c1"))).toEqual(["other.json"]);
  });

  it("a recursive removal over a denied entry refuses before it removes anything", async () => {
    const config = await p.path.baseDir("appConfig");
    const local = await p.path.baseDir("appLocalData");
    await fs.writeFile(join(config, "secrets.key"), "key");
    await fs.writeFile(join(config, "settings.json"), "{}");
    await fs.mkdir(join(local, "EBWebView"));
    await fs.writeFile(join(local, "EBWebView", "Cookies"), "c");
    await expect(p.fs.remove("", { baseDir: "appConfig", recursive: true })).rejects.toThrow(
      `Not allowed: fs.remove may not reach "${config}/secrets.key" inside "${config}"; nothing was removed.`,
    );
    await expect(p.fs.remove("x/..", { baseDir: "appLocalData", recursive: true })).rejects.toThrow(
      `Not allowed: fs.remove may not reach "${local}/EBWebView" inside "${local}"; nothing was removed.`,
    );
    expect(await fs.readFile(join(config, "secrets.key"), "utf8")).toBe("key");
    expect(await fs.readFile(join(config, "settings.json"), "utf8")).toBe("{}");
    expect(await fs.readFile(join(local, "EBWebView", "Cookies"), "utf8")).toBe("c");
    // A link to a denied folder is only a link.
    await fs.mkdir(join(local, "deep"));
    await fs.symlink(join(local, "EBWebView"), join(local, "deep", "web"));
    await p.fs.remove("deep", { baseDir: "appLocalData", recursive: true });
    expect(await fs.readFile(join(local, "EBWebView", "Cookies"), "utf8")).toBe("c");
  });

  it("a link inside the web view's data is refused even when reached from an allowed folder", async () => {
    const local = await p.path.baseDir("appLocalData");
    const cache = await p.path.baseDir("appCache");
    await fs.mkdir(join(local, "EBWebView"));
    await fs.writeFile(join(local, "EBWebView", "Cookies"), "c");
    await fs.symlink(join(local, "EBWebView"), join(cache, "web"));
    await expect(p.fs.readTextFile("web/Cookies", { baseDir: "appCache" })).rejects.toThrow(NOT_ALLOWED);
  });

  it("reads the Codex credential file from the home folder", async () => {
    const home = await p.path.baseDir("home");
    await fs.mkdir(join(home, ".codex"));
    await fs.writeFile(join(home, ".codex", "auth.json"), '{"OPENAI_API_KEY":"sk-1"}');
    expect(JSON.parse(await p.fs.readTextFile(".codex/auth.json", { baseDir: "home" }))).toEqual({ OPENAI_API_KEY: "sk-1" });
  });

  it("a rewrite keeps the file's permissions", async () => {
    const data = await p.path.baseDir("appData");
    await fs.writeFile(join(data, "private.json"), "{}", { mode: 0o600 });
    await p.fs.writeTextFile("private.json", '{"a":1}', { baseDir: "appData" });
    expect((await fs.stat(join(data, "private.json"))).mode & 0o777).toBe(0o600);
  });

  it("leftovers of a killed writer go when the folder is next written; young or foreign files stay", async () => {
    const data = await p.path.baseDir("appData");
    const leftovers: [name: string, ageSeconds: number, kind: "file" | "dir", kept: boolean][] = [
      [".ormex-data.json.a1b2c3d4e5.tmp", 120, "file", false],
      [".other.json.zzzzzzzzzz.tmp", 3600, "file", false],
      [".ormex-data.json.0123456789.tmp", 5, "file", true],
      [".ormex-data.json.A1B2C3D4E5.tmp", 120, "file", true],
      [".ormex-data.json.a1b2c3.tmp", 120, "file", true],
      ["..a1b2c3d4e5.tmp", 120, "file", true],
      [".dir.a1b2c3d4e5.tmp", 120, "dir", true],
    ];
    for (const [name, age, kind] of leftovers) {
      const path = join(data, name);
      if (kind === "dir") await fs.mkdir(path);
      else await fs.writeFile(path, "half");
      const when = new Date(Date.now() - age * 1000);
      await fs.utimes(path, when, when);
    }
    await p.fs.writeTextFile("ormex-data.json", "{}", { baseDir: "appData" });
    const left = await fs.readdir(data);
    for (const [name, , , kept] of leftovers) expect(left.includes(name), name).toBe(kept);
  });

  it("a reader in another process never sees a partial file", async () => {
    const data = await p.path.baseDir("appData");
    const file = join(data, "atomic.txt");
    const a = "A".repeat(200_000);
    const b = "B".repeat(300_000);
    await p.fs.writeTextFile(file, a);
    const reader = spawn(process.execPath, [
      "-e",
      `const fs=require("fs");let bad=0,n=0;const end=Date.now()+60000;
       process.stdin.on("data",()=>{console.log(JSON.stringify({bad,n}));process.exit(0)});
       (function loop(){for(let i=0;i<50;i++){const t=fs.readFileSync(${JSON.stringify(file)},"utf8");n++;
       if(!(t===${JSON.stringify("A")}.repeat(200000)||t===${JSON.stringify("B")}.repeat(300000)))bad++;}
       if(Date.now()<end)setImmediate(loop)})();`,
    ]);
    let out = "";
    reader.stdout.on("data", (c) => (out += c));
    for (let i = 0; i < 200; i++) await p.fs.writeTextFile(file, i % 2 ? a : b);
    reader.stdin.write("stop\n");
    await new Promise((resolve) => reader.on("close", resolve));
    const { bad, n } = JSON.parse(out);
    expect(n).toBeGreaterThan(0);
    expect(bad).toBe(0);
    expect((await fs.readdir(data)).filter((f) => f.endsWith(".tmp"))).toEqual([]);
  });
});

describe("dialogs, notifications and the opener", () => {
  it("records dialogs and answers from the queue; a picked path joins the file scope", async () => {
    const picked = join(root, "exchange", "skills.json");
    await fs.mkdir(join(root, "exchange"));
    await expect(p.fs.writeTextFile(picked, "[]")).rejects.toThrow(NOT_ALLOWED);

    p.host.dialogAnswers.push(true, picked, null);
    expect(await p.dialog.ask("Delete?", { title: "Ormex" })).toBe(true);
    expect(await p.dialog.save({ title: "Export" })).toBe(picked);
    expect(await p.dialog.open()).toBeNull();
    expect(await p.dialog.ask("Again?")).toBe(false);
    await p.dialog.message("Saved", { kind: "info" });

    await p.fs.writeTextFile(picked, "[]");
    expect(await p.fs.readFile(picked)).toEqual(new TextEncoder().encode("[]"));
    await expect(p.fs.writeTextFile(join(root, "exchange", "other.json"), "[]")).rejects.toThrow(NOT_ALLOWED);
    expect(p.host.dialogCalls.map((c) => c.kind)).toEqual(["ask", "save", "open", "ask", "message"]);
  });

  it("a multiple open answers the list of picked paths, each joining the file scope", async () => {
    const a = join(root, "exchange", "a.md");
    const b = join(root, "exchange", "b.md");
    await fs.mkdir(join(root, "exchange"));
    await fs.writeFile(a, "A");
    await fs.writeFile(b, "B");
    await expect(p.fs.readTextFile(a)).rejects.toThrow(NOT_ALLOWED);

    p.host.dialogAnswers.push([a, b], a, null, [], b);
    expect(await p.dialog.open({ multiple: true })).toEqual([a, b]);
    expect(await p.dialog.open({ multiple: true })).toEqual([a]);
    expect(await p.dialog.open({ multiple: true })).toBeNull();
    expect(await p.dialog.open({ multiple: true })).toBeNull();
    expect(await p.dialog.open()).toBe(b);
    expect([await p.fs.readTextFile(a), await p.fs.readTextFile(b)]).toEqual(["A", "B"]);
    expect(p.host.dialogCalls.map((c) => c.kind === "open" && c.multiple)).toEqual([true, true, true, true, false]);
  });

  it("notifications follow the permission state", async () => {
    p.host.notificationPermission = "default";
    expect(await p.notification.isPermissionGranted()).toBe(false);
    p.host.permissionRequestAnswer = "denied";
    expect(await p.notification.requestPermission()).toBe("denied");
    await p.notification.sendNotification({ title: "ignored" });
    p.host.notificationPermission = "granted";
    await p.notification.sendNotification({ title: "Task done", body: "ABC-1" });
    expect(p.host.notifications).toEqual([{ label: "main", title: "Task done", body: "ABC-1" }]);
  });

  it("the opener records what it opens", async () => {
    await p.opener.openUrl("mailto:a@b.c");
    await p.opener.openUrl("HTTPS://example.com/x");
    expect(p.host.opened).toEqual(["mailto:a@b.c", "HTTPS://example.com/x"]);
  });
});

describe("windows, events and host commands", () => {
  it("creating a company window tells every window, and close forgets it", async () => {
    const heard: unknown[] = [];
    await p.events.listen(WINDOW_CREATED_EVENT, (payload) => heard.push(payload));
    await p.window.create({ label: "company-c1", url: "index.html?company=c1", title: "Ormex — C1", width: 1180, height: 760, minWidth: 980, minHeight: 640 });
    expect(heard).toEqual([{ label: "company-c1" }]);
    expect(await p.window.find("company-c1")).toEqual({ label: "company-c1", title: "Ormex — C1", visible: true, focused: true });
    await expect(p.window.create({ label: "company-c1", url: "x", title: "t", width: 1, height: 1 })).rejects.toThrow(/already exists/);
    await p.window.focus("main");
    expect((await p.window.find("company-c1"))?.focused).toBe(false);
    await p.window.close("company-c1");
    expect((await p.window.list()).map((w) => w.label)).toEqual(["main"]);
    await expect(p.window.focus("company-c1")).rejects.toThrow(/no window/);
  });

  it("events reach other windows of the same host", async () => {
    const company = p.host.platformFor("company-c1");
    const heard: unknown[] = [];
    await company.events.listen(DEEP_LINK_EVENT, (payload) => heard.push(payload));
    p.host.emitAll(DEEP_LINK_EVENT, ["zozaredu://openrouter?code=abc"]);
    await p.events.emitTo("company-c1", DEEP_LINK_EVENT, ["second"]);
    await p.events.emitTo("main", DEEP_LINK_EVENT, ["not for the company"]);
    expect(heard).toEqual([["zozaredu://openrouter?code=abc"], ["second"]]);
  });

  it("tests answer host commands of their own; set_keep_awake keeps the latest call", async () => {
    p.host.handle("oauth_listen", (args) => (args.port as number) + 1);
    expect(await p.invoke("oauth_listen", { port: 41 })).toBe(42);
    await p.invoke("set_keep_awake", { on: true });
    await p.host.platformFor("company-c1").invoke("set_keep_awake", { on: false });
    expect([p.host.keepAwake, p.host.keepAwakeCalls]).toEqual([false, [true, false]]);
    await expect(p.invoke("set_keep_awake", {})).rejects.toThrow(/invalid args `on`/);
  });

  it("machine_id follows COMPUTERNAME, then HOSTNAME, then unknown-host", async () => {
    const saved = { c: process.env.COMPUTERNAME, h: process.env.HOSTNAME };
    try {
      delete process.env.COMPUTERNAME;
      delete process.env.HOSTNAME;
      expect(await p.invoke("machine_id")).toBe("unknown-host");
      process.env.HOSTNAME = "box";
      expect(await p.invoke("machine_id")).toBe("box");
      process.env.COMPUTERNAME = "";
      expect(await p.invoke("machine_id")).toBe("");
    } finally {
      for (const [k, v] of [["COMPUTERNAME", saved.c], ["HOSTNAME", saved.h]] as const) {
        if (v === undefined) delete process.env[k];
        else process.env[k] = v;
      }
    }
  });
});

describe("secrets across a restart", () => {
  it("a second host on the same root reveals what the first protected; the key file is the user's alone", async () => {
    const stored = await p.secrets.protect("sk-live-123");
    const again = new NodeHost({ root }).platformFor("main");
    expect(await again.secrets.reveal(stored)).toBe("sk-live-123");
    const keyFile = join(await p.path.baseDir("appConfig"), "secrets.key");
    expect((await fs.stat(keyFile)).mode & 0o777).toBe(0o600);
    const other = await fs.mkdtemp(join(tmpdir(), "ormex-node-other-"));
    try {
      await expect(createNodePlatform({ root: other }).secrets.reveal(stored)).rejects.toThrow(/can't be read/);
    } finally {
      await fs.rm(other, { recursive: true, force: true });
    }
  });
});

describe("run_shell", () => {
  const run = (command: string, extraEnv: [string, string][] = [], limit?: number) =>
    runShell({ command, cwd: root, extraEnv }, limit);

  it.each([
    ["echo hi", "hi\n"],
    ["exit 3", "(command finished, exit 3)"],
    ["printf '  \\n\\t\\n'", "(command finished, exit 0)"],
    ["echo a; echo b >&2", "a\n\nb\n"],
    ["echo b >&2; exit 4", "b\n"],
    ["kill -9 $$", "(command finished, exit 137)"],
    ["printf '\\377ok'", "\ufffdok"],
  ])("%j", async (command, expected) => {
    expect(await run(command)).toBe(expected);
  });

  it("passes quotes and redirections to the shell unchanged, in the working folder", async () => {
    expect(await run(`echo "a b" > out.txt`)).toBe("(command finished, exit 0)");
    expect(await fs.readFile(join(root, "out.txt"), "utf8")).toBe("a b\n");
  });

  it("applies extra environment pairs in order", async () => {
    expect(await run("printf %s \"$A\"", [["A", "1"], ["A", "2"]])).toBe("2");
  });

  it.each([
    [8000, "x".repeat(8000)],
    [8001, "x".repeat(8000) + "\n…(output truncated)"],
  ])("cuts output of %i bytes at 8000", async (n, expected) => {
    expect(await run(`head -c ${n} /dev/zero | tr '\\0' x`)).toBe(expected);
  });

  it("drops a character that spans byte 8000", async () => {
    const out = await run(`head -c 7999 /dev/zero | tr '\\0' x; printf 'é'`);
    expect(out).toBe("x".repeat(7999) + "\n…(output truncated)");
  });

  it("reports a working folder that does not exist", async () => {
    const out = await runShell({ command: "echo hi", cwd: join(root, "missing"), extraEnv: [] });
    expect(out).toBe("Failed to run command: No such file or directory (os error 2)");
  });

  it("stops a command at the time limit, with what it printed", async () => {
    expect(await run("sleep 30", [], 300)).toBe("\nCommand timed out after 60 seconds and was stopped.");
    expect(await run("echo started; sleep 30", [], 300)).toBe("started\n\nCommand timed out after 60 seconds and was stopped.");
    const long = await run("head -c 20000 /dev/zero | tr '\\0' y; sleep 30", [], 500);
    expect(long).toBe("y".repeat(8000) + "\n…(output truncated)");
  });

  it("stops the programs the command line started at the time limit", async () => {
    const marker = join(root, "alive");
    await run(`(sleep 1; touch ${marker}) & sleep 30`, [], 300);
    await new Promise((r) => setTimeout(r, 1500));
    await expect(fs.access(marker)).rejects.toThrow();
  });

  it("does not wait for a program left running in the background", async () => {
    expect(await run("sleep 1 & echo started")).toBe("started\n");
  });
});
