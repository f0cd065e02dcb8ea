// A day of work in the real binary: employees work tasks back to back (triage,
// a file written, a terminal command, the deliverable attached, a review) and
// answer chat messages, against the fake model provider answering at once in
// both wire formats. Every sample it records the memory of the host and of
// each web process, the page's live script heap (scriptHeap.mjs), the company
// file's size, the host's descriptors and threads, its child processes, and
// how long a store action takes to reach the next frame; every few seconds,
// how far the file on disk is behind the page. At the end it fits a line
// through the samples after warm-up and prints the growth per hour of each,
// then switches to an empty company and back, and opens a fresh process on
// the same data.
// Run through bench/soak/run.sh (needs a display, a bus and the soak's build).
import { cpSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { runnerImport } from "vite";

import { loadHarness } from "../floor/window.mjs";
import { descendants, findHost, handles, memoryKb } from "../proc.mjs";

import { slope } from "./fit.mjs";
import { newestRecord, oldestRecordAfter } from "./lag.mjs";
import { answer } from "./responder.mjs";
import { ScriptHeapLog } from "./scriptHeap.mjs";
import { feed, setupCompany as setupCompanyIn } from "./work.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}
const minutes = option("--minutes", 35);
const employeesCount = option("--employees", 5);
const sampleSeconds = option("--sample-seconds", 60);
const warmupSamples = option("--warmup", 2);
const chatEverySeconds = option("--chat-seconds", 6);
// How long the model takes to answer: with five employees and a reviewer
// about 40–50 tasks a minute, the pace of a busy company (at once, several
// hundred, and the data outgrows a day's within minutes).
const answerMs = option("--answer-ms", 400);
const lagSeconds = option("--lag-seconds", 5);
// The fake provider's port: the soak's build (run.sh) sends Anthropic's requests there.
const port = option("--port", Number(process.env.SOAK_PORT ?? 47613));
// The growth goals are judged on a fit over at least this long.
const FIT_MINUTES = 30;

const STORE = "window.__ORMEX_STORE__";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------------------
// Processes and their resources, read from /proc. Growth is judged on the
// memory a process has written itself: the private pages of its heap and of
// its anonymous mappings (other malloc arenas, thread stacks, the script
// engine's heap). Pages of mapped files (the libraries' code above all) are
// no measure of what the process keeps: a page only this process has mapped
// counts as private, and as shared as soon as another program maps it too
// (another WebKit instance: a web process of a second window, of another
// application, of a benchmark beside this one), so the whole private figure
// jumps by some 45 MB as other programs come and go while nothing changes in
// ours. The private and the proportional figures are printed beside it.

/**
 * Where a process's private memory lies (kB): the main heap (the C library's
 * allocator), anonymous mappings (other malloc arenas, thread stacks, the
 * script engine's own heap and allocator), and mapped files: to see which
 * of them grows.
 */
function privateByKind(pid) {
  const kinds = { heap: 0, anon: 0, files: 0 };
  let kind = null;
  let smaps = "";
  try {
    smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {}
  for (const line of smaps.split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      const name = head[1];
      kind = name === "[heap]" ? "heap" : name === "" || name.startsWith("[") ? "anon" : "files";
      continue;
    }
    const field = /^Private_(?:Clean|Dirty):\s+(\d+)/.exec(line);
    if (field && kind) kinds[kind] += Number(field[1]);
  }
  return kinds;
}

function sumKb(processes, key) {
  return processes.reduce((sum, p) => sum + memoryKb(p.pid)[key], 0);
}

/** What a process has written itself (kB): the private pages of its heap and anonymous mappings. */
const ownKb = (kinds) => kinds.heap + kinds.anon;

function hostResources(hostPid) {
  const { fds, threads } = handles(hostPid);
  const children = descendants(hostPid);
  const web = children.filter((p) => p.name.startsWith("WebKitWebProces"));
  const network = children.filter((p) => p.name.startsWith("WebKitNetworkP"));
  const others = children.filter((p) => !p.name.startsWith("WebKit"));
  const host = [{ pid: hostPid }];
  const hostKinds = privateByKind(hostPid);
  const webKinds = web.map((p) => privateByKind(p.pid));
  return {
    hostKb: sumKb(host, "pss"),
    hostPrivKb: sumKb(host, "priv"),
    hostOwnKb: ownKb(hostKinds),
    hostKinds,
    webKb: sumKb(web, "pss"),
    webPrivKb: sumKb(web, "priv"),
    webOwnKb: webKinds.reduce((sum, kinds) => sum + ownKb(kinds), 0),
    webKinds,
    webProcesses: web.length,
    networkKb: sumKb(network, "pss"),
    fds,
    threads,
    childProcesses: others.length,
  };
}

function fileSize(path) {
  try {
    return statSync(path).size;
  } catch {
    return 0;
  }
}

// ---------------------------------------------------------------------------
// The page.

/** A store action, then the time until the frame after it has been drawn (ms). */
const PROBE = `
  const done = arguments[arguments.length - 1];
  const s = ${STORE}.getState();
  const task = s.data.tasks[s.data.tasks.length - 1];
  const start = performance.now();
  s.setSelectedTask(s.selectedTaskID === null && task ? task.id : null);
  requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));`;

async function showPage(session, label) {
  await session.executeScript(
    `const label = arguments[0];
     const button = [...document.querySelectorAll("nav button, nav a, aside button, aside a")]
       .find((b) => b.textContent.trim() === label || b.getAttribute("aria-label") === label);
     if (!button) throw new Error("no sidebar entry " + label);
     button.click();`,
    [label],
  );
}

// The owner's actions run in the page, on the window's store.
const setupCompany = (session, ollamaBaseURL) =>
  session.executeScript(`(${setupCompanyIn})(${STORE}.getState(), ...arguments)`, [ollamaBaseURL, employeesCount]);
const IDLE = `const s = ${STORE}.getState(); return !Object.values(s.busy).some(Boolean)`;

/**
 * How long (ms) the oldest change the page holds and the file on disk lacks
 * has waited; 0 when the file holds all the page has, null when the file
 * cannot be read or parsed at this moment.
 */
async function fileLagMs(session, dataFile) {
  let fileNewest;
  try {
    fileNewest = newestRecord(JSON.parse(readFileSync(dataFile, "utf8")));
  } catch {
    return null;
  }
  const oldest = await session.executeScript(`return (${oldestRecordAfter})(${STORE}.getState().data, arguments[0])`, [
    Number.isFinite(fileNewest) ? fileNewest : -1,
  ]);
  return oldest === null ? 0 : Math.max(0, Date.now() - oldest);
}
const FEED = `return (${feed})(${STORE}.getState(), ...arguments)`;

/** What the page holds that could grow with the work (BENCH_VERBOSE). */
const PAGE_COUNTS = `
  const d = ${STORE}.getState().data;
  return { elements: document.getElementsByTagName("*").length,
           messages: Object.values(d.conversations).reduce((n, c) => n + c.length, 0),
           historyLines: d.tasks.reduce((n, t) => n + t.history.length, 0),
           activity: d.activity.length };`;

// ---------------------------------------------------------------------------
// Linear fits.

const perHour = (samples, pick) => slope(samples.map((s) => ({ x: s.minutes / 60, y: pick(s) })));
const mb = (kb) => kb / 1024;
const f1 = (n) => (Number.isFinite(n) ? n.toFixed(1) : "n/a");
const verdict = (met) => (met ? "met" : "NOT met");

// ---------------------------------------------------------------------------

const work = mkdtempSync(join(tmpdir(), "ormex-bench-soak-"));
const { launchApp } = await loadHarness(work);
const { module: fakeModule } = await runnerImport(join(root, "tests/fixtures/fakeProvider.ts"), { configFile: false, logLevel: "silent" });
const fake = await fakeModule.startFakeProvider({ port });
let requests = 0;
const byWire = {};
fake.setFallback({ respond: (request) => (requests++, (byWire[request.wire] = (byWire[request.wire] ?? 0) + 1), { ...answer(request), delayMs: answerMs }) });

// The engine logs its collections, which tell the page's live script heap
// from the memory the engine and its allocator hold around it.
const ENGINE_LOG = { JSC_logGC: "1" };
/** The longest wait for the engine's next full collection after a switch of company. */
const FULL_COLLECTION_WAIT_MS = 120_000;
const scriptHeap = new ScriptHeapLog();
let app = await launchApp({ env: ENGINE_LOG, onOutput: (text, stream) => stream === "stderr" && scriptHeap.push(text) });
try {
  const { session } = app;
  await session.waitFor(`return ${STORE}.getState().ready`, "the company store to be ready", 60000);
  const dataHome = app.env.XDG_DATA_HOME;
  const hostPid = findHost(dataHome);
  const companyId = await session.executeScript(`return ${STORE}.getState().companyId`);
  const dataFile = join(dataHome, "com.zandoro.ormex.desktop", "Ormex", "companies", companyId, "ormex-data.json");
  await setupCompany(session, fake.ollamaBaseURL);
  await showPage(session, "Dashboard");
  // The idle start: the company set up and saved, nothing at work yet.
  for (let i = 0; i < 600 && (await fileLagMs(session, dataFile)) !== 0; i++) await sleep(100);
  await sleep(10_000); // let the web process settle after start-up; nothing else to wait for
  const idle = { ...hostResources(hostPid), dataBytes: fileSize(dataFile) };
  console.log(`soak: ${minutes} min, ${employeesCount} employees and a reviewer (Anthropic and Ollama wire formats), a sample every ${sampleSeconds} s`);
  console.log(`idle start: web process ${f1(mb(idle.webOwnKb))} MB of its own (${f1(mb(idle.webPrivKb))} private, ${f1(mb(idle.webKb))} proportional), ` +
    `host ${f1(mb(idle.hostOwnKb))} MB of its own (${f1(mb(idle.hostPrivKb))} private), data ${f1(idle.dataBytes / 1048576)} MB`);
  console.log("memory in MB: of its own (private; proportional); lag: how long the oldest change not yet in the file has waited");
  console.log("min\thost\t\tweb\t\tnet\tdata MB\tfds\tthreads\tchildren\ttasks\tdone\trequests\tframe ms\tlag s (worst)");

  const samples = [];
  const start = Date.now();
  const end = start + minutes * 60_000;
  let nextSample = start + sampleSeconds * 1000;
  let nextChat = start;
  let nextLag = start;
  let round = 0;
  let fed = { tasks: 0, done: 0 };
  let chats = 0;
  let lagMs = 0;
  let worstLag = { ms: 0, minutes: 0 };
  let lagSinceSample = 0;
  let onBoard = false;
  while (Date.now() < end) {
    round++;
    const chat = Date.now() >= nextChat;
    fed = await session.executeScript(FEED, [employeesCount, chat, round]);
    if (fed.chatted) {
      chats++;
      nextChat = Date.now() + chatEverySeconds * 1000;
    }
    fake.requests.splice(0); // the fake keeps every request; the bench needs none of them
    if (Date.now() >= nextLag) {
      nextLag = Date.now() + lagSeconds * 1000;
      const lag = await fileLagMs(session, dataFile);
      if (lag !== null) {
        lagMs = lag;
        lagSinceSample = Math.max(lagSinceSample, lag);
        if (lag > worstLag.ms) worstLag = { ms: lag, minutes: (Date.now() - start) / 60_000 };
      }
    }
    if (Date.now() >= nextSample) {
      nextSample += sampleSeconds * 1000;
      const frameMs = await session.executeAsyncScript(PROBE);
      const r = hostResources(hostPid);
      const sample = {
        minutes: (Date.now() - start) / 60_000, ...r, dataBytes: fileSize(dataFile), frameMs, tasks: fed.tasks, done: fed.done, lagMs,
        scriptLiveKb: scriptHeap.liveKb(),
      };
      samples.push(sample);
      const memory = (own, priv, pss) => `${f1(mb(own))} (${f1(mb(priv))}; ${f1(mb(pss))})`;
      console.log(
        [f1(sample.minutes), memory(r.hostOwnKb, r.hostPrivKb, r.hostKb), memory(r.webOwnKb, r.webPrivKb, r.webKb), f1(mb(r.networkKb)), f1(sample.dataBytes / 1048576), r.fds, r.threads,
         r.childProcesses, fed.tasks, fed.done, requests, f1(frameMs), `${f1(lagMs / 1000)} (${f1(lagSinceSample / 1000)})`].join("\t"),
      );
      lagSinceSample = 0;
      // The dashboard and the task board take turns, a sample each: both are
      // drawn before the fit starts, so a page's own cost is no step in it.
      onBoard = !onBoard;
      await showPage(session, onBoard ? "Tasks" : "Dashboard");
      if (process.env.BENCH_VERBOSE === "1") {
        const kinds = (k) => `heap ${f1(mb(k.heap))}, anonymous ${f1(mb(k.anon))}, files ${f1(mb(k.files))} MB`;
        const page = await session.executeScript(PAGE_COUNTS);
        console.log(`\thost private: ${kinds(r.hostKinds)}; web private: ${r.webKinds.map(kinds).join(" | ")}\n` +
          `\tpage: live script heap ${f1(mb(sample.scriptLiveKb))} MB, ${page.elements} elements, ${page.messages} chat messages, ${page.historyLines} task history lines, ${page.activity} activity lines`);
      }
    }
    await sleep(500);
  }

  if (process.env.BENCH_VERBOSE === "1") {
    console.log(JSON.stringify(await session.executeScript(
      `const s = ${STORE}.getState(); return { busy: s.busy, queue: s.reviewQueue, tasks: s.data.tasks.slice(-8).map((t) => [t.status, t.assigneeID, t.history.map((h) => h.change).join(" | ")]),
        activity: s.data.activity.slice(-15).map((a) => a.text) }`), null, 1));
  }
  const fitted = samples.slice(Math.min(warmupSamples, Math.max(0, samples.length - 2)));
  const fitMinutes = fitted.length > 1 ? fitted.at(-1).minutes - fitted[0].minutes : 0;
  const judged = fitMinutes >= FIT_MINUTES;
  const data = perHour(fitted, (s) => s.dataBytes / 1048576);
  const host = perHour(fitted, (s) => mb(s.hostKb));
  const web = perHour(fitted, (s) => mb(s.webKb));
  const hostPriv = perHour(fitted, (s) => mb(s.hostPrivKb));
  const webPriv = perHour(fitted, (s) => mb(s.webPrivKb));
  const hostOwn = perHour(fitted, (s) => mb(s.hostOwnKb));
  const webOwn = perHour(fitted, (s) => mb(s.webOwnKb));
  const ratio = webOwn / data;
  const judge = (met) => (judged ? verdict(met) : `not judged: the fit spans ${f1(fitMinutes)} min, under ${FIT_MINUTES}`);
  console.log(`\n${fed.tasks} tasks (${fed.done} done), ${requests} model requests (${byWire.anthropic ?? 0} in the Messages format, ${byWire.openai ?? 0} in chat completions), ${chats} chat messages in ${minutes} min`);
  console.log(`growth per hour over ${fitted.length} samples after warm-up (${f1(fitMinutes)} min):`);
  console.log(`  data file     ${f1(data)} MB/h`);
  console.log(`  host          ${f1(hostOwn)} MB/h of its own (goal ≤ +10 MB/h: ${judge(hostOwn <= 10)}); with its mapped files ${f1(hostPriv)} MB/h private, ${f1(host)} MB/h proportional`);
  console.log(`  web process   ${f1(webOwn)} MB/h of its own; with its mapped files ${f1(webPriv)} MB/h private, ${f1(web)} MB/h proportional`);
  const scriptLive = perHour(fitted, (s) => mb(s.scriptLiveKb));
  console.log(`                of its own, the page's live script heap (the engine's own count after each full collection) ${f1(scriptLive)} MB/h (${f1(scriptLive / data)}× the data's)`);
  console.log(`  web / data    ${f1(ratio)}× its own memory (goal ≤ 3×: ${judge(ratio <= 3)}); ${f1(webPriv / data)}× private, ${f1(web / data)}× proportional`);
  // Growth with the work holds its rate from one half to the next; the engine
  // settling into its working size (its heap's headroom, compiled code) does not.
  if (fitted.length >= 4) {
    const half = Math.floor(fitted.length / 2);
    const halves = [fitted.slice(0, half + 1), fitted.slice(half)].map((part) => perHour(part, (s) => mb(s.webOwnKb)) / perHour(part, (s) => s.dataBytes / 1048576));
    console.log(`                by halves of the fit: ${f1(halves[0])}× in the first, ${f1(halves[1])}× in the second`);
  }
  console.log(`  network       ${f1(perHour(fitted, (s) => mb(s.networkKb)))} MB/h`);
  console.log(`  descriptors   ${f1(perHour(fitted, (s) => s.fds))} /h, threads ${f1(perHour(fitted, (s) => s.threads))} /h, children ${f1(perHour(fitted, (s) => s.childProcesses))} /h`);
  const frames = samples.map((s) => s.frameMs);
  console.log(`  action → next frame: first ${f1(frames[0])} ms, last ${f1(frames.at(-1))} ms, worst ${f1(Math.max(...frames))} ms (goal < 100 ms: ${verdict(Math.max(...frames) < 100)})`);
  console.log(`  file behind the page: worst ${f1(worstLag.ms / 1000)} s (at minute ${f1(worstLag.minutes)}), at the last sample ${f1(lagMs / 1000)} s`);

  // Away to an empty company and back: what the page releases. The baseline
  // is the idle start, on the same data less what the work added.
  await session.waitFor(IDLE, "the employees to finish", 120000);
  for (let i = 0; i < 1200 && (await fileLagMs(session, dataFile)) !== 0; i++) await sleep(100);
  const settled = { ...hostResources(hostPid), scriptLiveKb: scriptHeap.liveKb() };
  // After each switch, what the page keeps: its memory once the engine has
  // collected the whole heap, not while the data it let go is still to collect.
  const switchTo = async (id) => {
    await session.executeAsyncScript(`const done = arguments[arguments.length - 1]; ${STORE}.getState().switchCompany(arguments[0]).then(() => done(true), (e) => done(String(e)))`, [id]);
    const before = scriptHeap.fullCollections();
    const switched = Date.now();
    const deadline = Date.now() + FULL_COLLECTION_WAIT_MS;
    while (scriptHeap.fullCollections() === before && Date.now() < deadline) await sleep(100);
    if (scriptHeap.fullCollections() === before) console.log(`  (no full collection of the page's heap within ${FULL_COLLECTION_WAIT_MS / 1000} s of the switch)`);
    else console.log(`  a full collection ${f1((Date.now() - switched) / 1000)} s after the switch`);
    return { ...hostResources(hostPid), scriptLiveKb: scriptHeap.liveKb() };
  };
  const away = await switchTo("soak-empty-company");
  const back = await switchTo(companyId);
  const dataGrowthMb = (fileSize(dataFile) - idle.dataBytes) / 1048576;
  const allowance = mb(idle.webOwnKb) + 3 * dataGrowthMb;
  const steps = (key) => `idle start ${f1(mb(idle[key]))}; work stopped ${f1(mb(settled[key]))}; on an empty company ${f1(mb(away[key]))}; back ${f1(mb(back[key]))}`;
  console.log(`\nweb process, MB of its own: ${steps("webOwnKb")}`);
  console.log(`  private, with its mapped files: ${steps("webPrivKb")}`);
  console.log(`  of which the page's live script heap at its last full collection: work stopped ${f1(mb(settled.scriptLiveKb))}; ` +
    `on an empty company ${f1(mb(away.scriptLiveKb))}; back ${f1(mb(back.scriptLiveKb))}`);
  console.log(`  back − idle start = ${f1(mb(back.webOwnKb - idle.webOwnKb))} MB of its own against 3 × the data's growth ${f1(dataGrowthMb)} MB = ${f1(3 * dataGrowthMb)} MB ` +
    `(goal back ≤ ${f1(allowance)} MB: ${verdict(mb(back.webOwnKb) <= allowance)})`);
  console.log(`  host ${f1(mb(idle.hostOwnKb))} MB of its own (${f1(mb(idle.hostPrivKb))} private) at the idle start, ${f1(mb(back.hostOwnKb))} (${f1(mb(back.hostPrivKb))}) at the end`);

  // A fresh process on the same data: what the page holds beyond it.
  const seed = join(work, "seed");
  cpSync(app.env.XDG_DATA_HOME, join(seed, "data"), { recursive: true });
  cpSync(app.env.XDG_CONFIG_HOME, join(seed, "config"), { recursive: true });
  await app.close();
  app = await launchApp({
    env: ENGINE_LOG,
    seed: (env) => {
      cpSync(join(seed, "data"), env.XDG_DATA_HOME, { recursive: true });
      cpSync(join(seed, "config"), env.XDG_CONFIG_HOME, { recursive: true });
    },
  });
  await app.session.waitFor(`return ${STORE}.getState().ready && ${STORE}.getState().data.tasks.length > 0`, "the fresh process to open the company", 120000);
  await showPage(app.session, "Tasks");
  await sleep(10_000);
  const fresh = hostResources(findHost(app.env.XDG_DATA_HOME));
  console.log(`  a fresh process on the same data, on the task board: ${f1(mb(fresh.webOwnKb))} MB of its own (${f1(mb(fresh.webPrivKb))} private); ` +
    `the soak's process after the work holds ${f1(mb(back.webOwnKb - fresh.webOwnKb))} MB more of its own`);
} finally {
  await app.close();
  await fake.close();
  rmSync(work, { recursive: true, force: true });
}
