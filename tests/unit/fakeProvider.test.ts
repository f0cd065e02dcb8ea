// The fake provider is the fixture every agent and end-to-end test relies on:
// its scripting, its recording and its life as a separate process.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { startFakeProvider, step, type FakeProvider } from "../fixtures/fakeProvider";
import { connectFakeProvider } from "../fixtures/provider/remote";

const post = (url: string, body: unknown) =>
  fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });

describe("fake provider in process", () => {
  let fake: FakeProvider;
  beforeAll(async () => {
    fake = await startFakeProvider();
  });
  beforeEach(() => fake.reset());
  afterAll(() => fake.close());

  it("gives a step to the first request of its provider and leaves the others in order", async () => {
    fake.enqueue(step.text("for openai", { for: "openai" }), step.text("for anyone"));
    const a = await (await post(`${fake.url}/anthropic/v1/messages`, { model: "m" })).json();
    const o = await (await post(`${fake.url}/openai/v1/chat/completions`, { model: "m" })).json();
    expect(a.content).toEqual([{ type: "text", text: "for anyone" }]);
    expect(o.choices[0].message.content).toBe("for openai");
    expect(fake.requests.map((r) => [r.provider, r.wire, r.unscripted])).toEqual([
      ["anthropic", "anthropic", false],
      ["openai", "openai", false],
    ]);
  });

  it("answers from the request when the step is a function", async () => {
    fake.enqueue(step.respond((req) => step.text(`model was ${req.body.model}`)));
    const o = await (await post(`${fake.url}/v1/chat/completions`, { model: "gpt-5" })).json();
    expect(o.choices[0].message.content).toBe("model was gpt-5");
  });

  it("falls back when nothing is scripted, and marks the request", async () => {
    const o = await (await post(`${fake.url}/gemini/v1beta/openai/chat/completions`, { model: "m" })).json();
    expect(o.choices[0].message.content).toBe("OK");
    expect(fake.requests[0]).toMatchObject({ provider: "gemini", unscripted: true });
  });

  it.each([
    ["/v1/messages", "anthropic"],
    ["/v1/chat/completions", "openai"],
    ["/v1beta/openai/chat/completions", "gemini"],
    ["/api/v1/chat/completions", "openrouter"],
    ["/ollama/v1/chat/completions", "ollama"],
    ["/ollama-cloud/v1/chat/completions", "ollamaCloud"],
  ])("knows the provider of %s", async (path, provider) => {
    await (await post(fake.url + path, {})).text();
    expect(fake.requests[0].provider).toBe(provider);
  });

  it("answers another path only from the script (a sign-in token endpoint, say)", async () => {
    expect((await post(`${fake.url}/v1/oauth/token`, {})).status).toBe(404);
    fake.enqueue(step.json({ access_token: "a" }));
    expect(await (await post(`${fake.url}/v1/oauth/token`, {})).json()).toEqual({ access_token: "a" });
  });

  it("holds an answer until its gate settles, while later requests are answered", async () => {
    let open!: () => void;
    const gate = new Promise<void>((r) => (open = r));
    fake.enqueue(step.text("held", { holdUntil: gate }), step.respond(() => step.text("free"), { holdUntil: Promise.reject(new Error("x")) }));
    const order: string[] = [];
    const ask = async () => {
      const a = await (await post(`${fake.url}/v1/messages`, {})).json();
      order.push(a.content[0].text);
    };
    const held = ask();
    await fake.waitForRequests(1);
    await ask();
    expect(order).toEqual(["free"]);
    open();
    await held;
    expect(order).toEqual(["free", "held"]);
  });

  it("makes waitForRequests fail clearly when the requests do not come", async () => {
    await expect(fake.waitForRequests(1, 20)).rejects.toThrow("0 of 1 requests arrived within 20 ms");
  });

  it("cuts a hanging request when it closes", async () => {
    const other = await startFakeProvider();
    other.enqueue(step.hang());
    const pending = post(`${other.url}/v1/messages`, {}).catch((e: unknown) => e);
    await other.waitForRequests(1);
    await other.close();
    expect(await pending).toBeInstanceOf(Error);
  });
});

describe("fake provider as a separate process", () => {
  let child: ChildProcess | null = null;
  afterEach(async () => {
    if (child && child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((r) => child!.once("exit", r));
      child.kill("SIGKILL");
      await exited;
    }
    child = null;
  });

  it("prints its port, is scripted over HTTP and stops on SIGTERM", async () => {
    const cli = fileURLToPath(new URL("../fixtures/provider/cli.mjs", import.meta.url));
    child = spawn(process.execPath, [cli, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
    const firstLine = await new Promise<string>((resolve, reject) => {
      createInterface({ input: child!.stdout! }).once("line", resolve);
      child!.once("exit", (code) => reject(new Error(`exited with ${code}`)));
    });
    expect(firstLine).toMatch(/^\d+$/);
    const remote = connectFakeProvider(`http://127.0.0.1:${firstLine}`);

    await remote.enqueue(step.toolCalls([{ id: "t1", name: "list_files" }], { usage: { input: 3, output: 1 } }));
    const answer = await (await post(`${remote.buildSettings().anthropicApiURL}/v1/messages`, { model: "claude-sonnet-5" })).json();
    expect(answer.content).toEqual([{ type: "tool_use", id: "t1", name: "list_files", input: {} }]);
    expect(answer.usage).toEqual({ input_tokens: 3, output_tokens: 1 });

    const requests = await remote.requests();
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ path: "/anthropic/v1/messages", provider: "anthropic", body: { model: "claude-sonnet-5" } });
    await remote.reset();
    expect(await remote.requests()).toEqual([]);

    const exited = new Promise<number | null>((r) => child!.once("exit", (code) => r(code)));
    child.kill("SIGTERM");
    expect(await exited).toBe(0);
  });
});
