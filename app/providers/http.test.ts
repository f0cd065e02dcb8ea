import { closedPortURL, step, type FakeStep } from "../../tests/fixtures/fakeProvider";
import { CancelledError, ProviderError } from "./errors";
import { delayMs, postJSONWithRetry, RATE_LIMITED_TEXT, setModelClientDeps } from "./http";
import { useProviderTestKit } from "../../tests/fixtures/provider/kit";

const kit = useProviderTestKit();
const url = () => `${kit.fake.url}/openai/v1/chat/completions`;
const ok = step.json({ answer: 42 });
const longBody = "x".repeat(290) + "0123456789ABCDEF";

describe("postJSONWithRetry retries", () => {
  it.each<[string, FakeStep[], number[], number]>([
    ["503, 503, 200 returns the JSON", [step.status(503), step.status(503), ok], [1500, 3000], 3],
    ["a 201 answer counts as success", [step.json({ answer: 42 }, 201)], [], 1],
    ["dropped connection, then 200", [step.drop(), ok], [1000], 2],
    ["503, dropped connection, 429, 200: the pause follows the attempt number", [step.status(503), step.drop(), step.status(429), ok], [1500, 2000, 4500], 4],
  ])("%s", async (_name, steps, pauses, requests) => {
    kit.fake.enqueue(...steps);
    await expect(postJSONWithRetry(url(), {}, { q: 1 }, undefined, 4, { sleep: kit.sleep })).resolves.toEqual({ answer: 42 });
    expect(kit.pauses).toEqual(pauses);
    expect(kit.fake.requests).toHaveLength(requests);
  });

  it.each<[string, FakeStep[], string, string, number[]]>([
    ["four 429 answers", [step.status(429), step.status(429), step.status(429), step.status(429)], "rateLimited", RATE_LIMITED_TEXT, [1500, 3000, 4500]],
    ["429, 429, 429 then 500: the last answer decides", [step.status(429), step.status(429), step.status(429), step.status(500)], "http", "Provider error (HTTP 500).", [1500, 3000, 4500]],
    ["500, 502, 503 then 429", [step.status(500), step.status(502), step.status(503), step.status(429)], "rateLimited", RATE_LIMITED_TEXT, [1500, 3000, 4500]],
    ["a 400 is not retried and carries 300 characters of its body", [step.status(400, longBody)], "http", `API error (HTTP 400): ${longBody.slice(0, 300)}`, []],
    ["a 404 is not retried", [step.status(404, "no such model")], "http", "API error (HTTP 404): no such model", []],
    ["a 2xx answer that is not JSON", [step.raw("<html>hello</html>", 200, "text/html")], "http", "Unexpected non-JSON response.", []],
  ])("%s", async (_name, steps, kind, message, pauses) => {
    kit.fake.enqueue(...steps);
    const error = await postJSONWithRetry(url(), {}, {}, undefined, 4, { sleep: kit.sleep }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ProviderError);
    expect(error).toMatchObject({ kind, message });
    expect(kit.pauses).toEqual(pauses);
    expect(kit.fake.requests).toHaveLength(pauses.length + 1);
    expect(kit.fake.pending()).toBe(0);
  });

  it("reports a refused connection as a network error after four attempts", async () => {
    const error = await postJSONWithRetry(await closedPortURL(), {}, {}, undefined, 4, { sleep: kit.sleep }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ProviderError);
    expect((error as ProviderError).kind).toBe("network");
    expect((error as ProviderError).message).toMatch(/^Network error: .*ECONNREFUSED/);
    expect(kit.pauses).toEqual([1000, 2000, 3000]);
  });

  it.each([
    [0, "Request failed.", 0],
    [1, "Provider error (HTTP 503).", 1],
  ])("with %i attempts a 503 gives %j", async (attempts, message, requests) => {
    kit.fake.enqueue(step.status(503), step.status(503));
    await expect(postJSONWithRetry(url(), {}, {}, undefined, attempts, { sleep: kit.sleep })).rejects.toMatchObject({ kind: "http", message });
    expect(kit.fake.requests).toHaveLength(requests);
    expect(kit.pauses).toEqual([]);
  });
});

describe("postJSONWithRetry request", () => {
  it("posts compact JSON with the JSON content type and the caller's headers", async () => {
    kit.fake.enqueue(ok);
    await postJSONWithRetry(url(), { Authorization: "Bearer k" }, { a: [1, { b: "c" }] });
    const [request] = kit.fake.requests;
    expect(request.method).toBe("POST");
    expect(request.text).toBe('{"a":[1,{"b":"c"}]}');
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.headers.authorization).toBe("Bearer k");
  });

  it("lets a caller's header replace the content type whatever its letter case", async () => {
    kit.fake.enqueue(ok);
    await postJSONWithRetry(url(), { "content-type": "application/json; charset=utf-8" }, {});
    expect(kit.fake.requests[0].headers["content-type"]).toBe("application/json; charset=utf-8");
  });

  it("uses the pause installed by setModelClientDeps when the call brings none", async () => {
    setModelClientDeps({ sleep: kit.sleep });
    try {
      kit.fake.enqueue(step.status(502), ok);
      await expect(postJSONWithRetry(url(), {}, {})).resolves.toEqual({ answer: 42 });
      expect(kit.pauses).toEqual([1500]);
    } finally {
      setModelClientDeps(null);
    }
  });
});

describe("postJSONWithRetry cancel and broken answers", () => {
  it("sends nothing when the signal has already fired", async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(postJSONWithRetry(url(), {}, {}, controller.signal)).rejects.toBeInstanceOf(CancelledError);
    expect(kit.fake.requests).toHaveLength(0);
  });

  it("finishes the pause, then ends cancelled without another request", async () => {
    const controller = new AbortController();
    let pauseEnded = false;
    kit.fake.enqueue(step.status(503), ok);
    const sleep = async (ms: number) => {
      controller.abort();
      await new Promise((r) => setTimeout(r, 5));
      pauseEnded = true;
      kit.pauses.push(ms);
    };
    const error = await postJSONWithRetry(url(), {}, {}, controller.signal, 4, { sleep }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CancelledError);
    expect((error as Error).message).toBe("cancelled");
    expect(pauseEnded).toBe(true);
    expect(kit.pauses).toEqual([1500]);
    expect(kit.fake.requests).toHaveLength(1);
  });

  it("cancels a request that never answers", async () => {
    const controller = new AbortController();
    kit.fake.enqueue(step.hang());
    const call = postJSONWithRetry(url(), {}, {}, controller.signal, 4, { sleep: kit.sleep });
    await kit.fake.waitForRequests(1);
    controller.abort();
    await expect(call).rejects.toBeInstanceOf(CancelledError);
    expect(kit.fake.requests).toHaveLength(1);
    expect(kit.pauses).toEqual([]);
  });

  it("passes on a body cut off mid-read as the HTTP service's error, without retrying", async () => {
    kit.fake.enqueue(step.cutOff(), ok);
    const error = await postJSONWithRetry(url(), {}, {}, undefined, 4, { sleep: kit.sleep }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(ProviderError);
    expect(kit.fake.requests).toHaveLength(1);
    expect(kit.fake.pending()).toBe(1);
  });
});

describe("delayMs", () => {
  afterEach(() => vi.useRealTimers());

  it("resolves once its time has passed", async () => {
    vi.useFakeTimers();
    let done = false;
    const pause = delayMs(1500).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(1499);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await pause;
    expect(done).toBe(true);
  });
});
