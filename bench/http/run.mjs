// HTTP through the platform in the real window against curl on the command
// line, both against the same loopback server: a 100 MB download and 1,000
// small requests. Run through bench/http/run.sh (needs a display and a bus).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { launchFloor } from "../floor/program.mjs";
import { loadHarness, pageBundle, startBodyServer } from "../floor/window.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[2] ?? 5);
const buildDir = resolve(process.argv[3] ?? "build");
const SMALL = 1000;
const BIG = Number(process.env.BENCH_BIG_MB ?? 100) * 1024 * 1024;
const verbose = process.env.BENCH_VERBOSE === "1";

const work = mkdtempSync(join(tmpdir(), "ormex-bench-http-"));
const { launchApp } = await loadHarness(work);
const pageCode = await pageBundle(join(here, "page.ts"), "OrmexHttpBench");
const server = await startBodyServer(BIG);
const base = server.base;

// curl, timed from outside the process as a user would run it. Never spawnSync:
// the server answering it lives in this process.
function curl(args) {
  return new Promise((resolveRun, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn("curl", ["-s", "-S", ...args], { stdio: ["ignore", "ignore", "inherit"] });
    child.once("error", reject);
    child.once("exit", (code) => {
      if (code !== 0) reject(new Error(`curl failed: ${args.join(" ")}`));
      else resolveRun(Number(process.hrtime.bigint() - start) / 1e6);
    });
  });
}
const configFile = join(work, "small.curl");
writeFileSync(configFile, Array.from({ length: SMALL }, () => `url = "${base}/small"\noutput = "/dev/null"\n`).join(""));

const app = await launchApp();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const floor = await launchFloor(buildDir, work);
const samples = { curlBig: [], pageBig: [], floorBig: [], curlSmall: [], curlSmallEach: [], pageSmall: [], floorSmall: [] };
try {
  await app.session.executeScript(pageCode);
  // A 100 MB read takes longer than the harness's default script time-out.
  await app.session.command("POST", "/timeouts", { script: 600000 });
  const page = (fn, args) =>
    app.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__ormexHttpBench[arguments[0]](...arguments[1]).then(done, (e) => done({error: String(e)}));`,
      [fn, args],
    );
  // One warm-up of each, then rounds taking turns, the order switching every round.
  await curl(["-o", "/dev/null", `${base}/big`]);
  await page("download", [`${base}/big`]);
  await page("small", [`${base}/small`, 100]);
  await floor.call("download", `${base}/big`);
  await floor.call("small", `${base}/small`, 100);
  for (let round = 0; round < rounds; round++) {
    const sides = [
      async () => samples.curlBig.push(await curl(["-o", "/dev/null", `${base}/big`])),
      async () => {
        const r = await page("download", [`${base}/big`]);
        if (r.error || r.bytes !== BIG) throw new Error(`download failed: ${JSON.stringify(r)}`);
        samples.pageBig.push(r.ms);
      },
      async () => {
        const r = await floor.call("download", `${base}/big`);
        if (r.last !== BIG) throw new Error(`floor download failed: ${JSON.stringify(r)}`);
        samples.floorBig.push(r.ms);
      },
      async () => samples.curlSmall.push(await curl(["-K", configFile])),
      async () => {
        const r = await floor.call("small", `${base}/small`, SMALL);
        if (r.last !== "ok") throw new Error(`floor small requests failed: ${JSON.stringify(r)}`);
        samples.floorSmall.push(r.ms);
      },
      async () => {
        const r = await page("small", [`${base}/small`, SMALL]);
        if (r.error || r.ok !== SMALL) throw new Error(`small requests failed: ${JSON.stringify(r)}`);
        samples.pageSmall.push(r.ms);
      },
    ];
    if (round % 2) sides.reverse();
    for (const side of sides) await side();
    if (verbose) console.log(`round ${round + 1}:`, JSON.stringify(Object.fromEntries(Object.entries(samples).map(([k, v]) => [k, v.at(-1)]))));
  }
  // For reference: a new curl process per request, as a shell loop would run
  // it (100 of them, scaled to 1,000).
  let each = 0;
  for (let i = 0; i < 100; i++) each += await curl(["-o", "/dev/null", `${base}/small`]);
  samples.curlSmallEach.push(each * (SMALL / 100));
} finally {
  floor.close();
  await app.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}

const bigCurl = median(samples.curlBig);
const bigPage = median(samples.pageBig);
const smallCurl = median(samples.curlSmall);
const smallPage = median(samples.pageSmall);
const bigFloor = median(samples.floorBig);
const smallFloor = median(samples.floorSmall);
const mbps = (ms) => ((BIG / 1048576) / (ms / 1000)).toFixed(0);
console.log(`100 MB download   curl ${bigCurl.toFixed(0)} ms (${mbps(bigCurl)} MB/s)   http.fetch in the window ${bigPage.toFixed(0)} ms (${mbps(bigPage)} MB/s)   ratio ${(bigPage / bigCurl).toFixed(2)}x (goal <= 1.3x)`);
console.log(`1,000 small GETs  curl, one process ${smallCurl.toFixed(0)} ms (${(smallCurl / SMALL).toFixed(3)} ms each)   http.fetch in the window ${smallPage.toFixed(0)} ms (${(smallPage / SMALL).toFixed(3)} ms each)   ratio ${(smallPage / smallCurl).toFixed(2)}x (goal <= 1.3x)`);
console.log(`the floor program (bench/floor: bare WebKitGTK, same mechanisms)   100 MB ${bigFloor.toFixed(0)} ms, ratio page / floor ${(bigPage / bigFloor).toFixed(2)}x (goal <= 1.5x)   small ${(smallFloor / SMALL).toFixed(3)} ms each, ratio ${(smallPage / smallFloor).toFixed(2)}x (goal <= 1.3x)`);
console.log(`                  for reference, one curl process per request: ${samples.curlSmallEach[0].toFixed(0)} ms   ratio ${(smallPage / samples.curlSmallEach[0]).toFixed(2)}x`);
process.exit(0);
