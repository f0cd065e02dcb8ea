// The contract of the platform: what every implementation must do alike. The
// cases run in vitest against the Node implementation and, bundled into the
// page, against the real host through the end-to-end harness. They use no
// Node module and no test framework of their own.
import { APP_IDENTIFIER, APP_NAME, APP_VERSION, BUILT_ON_GONE, REVEAL_FAILURE } from "../constants";
import { CALL_TOO_DEEP, CALL_TOO_LARGE, MAX_CALL_BYTES } from "../callLimits";
import type { KeyedPiece, Platform } from "../types";
import { PIECE_LENGTH } from "../webkit/fs";

export interface ContractEnv {
  /** The platform of a window labelled "main". */
  platform: Platform;
  /** Base URL of the contract server (server.ts) on loopback. */
  server: string;
  /** A loopback port on which nothing listens. */
  closedPort: number;
}

export interface ContractCase {
  name: string;
  run(env: ContractEnv): Promise<void>;
}

class ContractFailure extends Error {}

function check(condition: boolean, message: string): void {
  if (!condition) throw new ContractFailure(message);
}

// JSON with the members of every object in name order, so that both sides compare alike.
function canonical(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(Object.entries(v as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : v,
  );
}

function same(actual: unknown, expected: unknown, what: string): void {
  const a = canonical(actual);
  const e = canonical(expected);
  check(a === e, `${what}: expected ${e}, got ${a}`);
}

async function rejects(work: Promise<unknown>, pattern: RegExp, what: string): Promise<Error> {
  try {
    await work;
  } catch (err) {
    const message = err instanceof Error ? err.message : String(err);
    check(pattern.test(message), `${what}: rejected with "${message}", which does not match ${pattern}`);
    return err as Error;
  }
  throw new ContractFailure(`${what}: resolved, expected a rejection matching ${pattern}`);
}

async function abortRejects(work: Promise<unknown>, what: string): Promise<void> {
  try {
    await work;
  } catch (err) {
    check((err as Error)?.name === "AbortError", `${what}: expected an AbortError, got ${String(err)}`);
    return;
  }
  throw new ContractFailure(`${what}: resolved, expected an AbortError`);
}

const NOT_ALLOWED = /^Not allowed: /;
const NO_SUCH_FILE = /\(os error 2\)$/;

/** A folder of its own per run, so that runs never see one another's files. */
function scratch(): string {
  return `contract-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

/**
 * A company's data of about 200 bytes a task in two-space JSON: many elements
 * in arrays directly inside the root, others deeper, text of every kind.
 */
function companyLike(tasks: number) {
  return {
    tasks: Array.from({ length: tasks }, (_, i) => ({
      id: `t${i}`,
      title: i % 3 ? `Prüfe ✓ 中文 🧑‍💼 ${i}` : "line\nbreak \"quoted\" [x], {y}: \\ \u2028",
      comments: i % 4 ? [] : [{ text: "é", at: i * 1.5 }],
      done: i % 2 === 0,
      parent: null,
    })),
    conversations: { e1: Array.from({ length: 200 }, (_, i) => ({ text: `m${i} ü` })), e2: [] },
    activity: [],
    settings: { theme: "dark", nested: { deep: [1, [2, 3]] } },
  };
}

/**
 * The compact text of `value` in pieces, its tasks in keyed runs of `run`
 * (a comma before each run but the first); a run `same` names goes as its
 * key alone.
 */
function keyedTasks(value: ReturnType<typeof companyLike>, run: number, same: (block: number) => boolean, key: (block: number) => string) {
  const { tasks, ...rest } = value;
  const pieces: (string | KeyedPiece)[] = ['{"tasks":['];
  for (let b = 0; b * run < tasks.length; b++) {
    const text = (b > 0 ? "," : "") + JSON.stringify(tasks.slice(b * run, (b + 1) * run)).slice(1, -1);
    pieces.push(same(b) ? { key: key(b) } : { key: key(b), text });
  }
  pieces.push(`],${JSON.stringify(rest).slice(1)}`);
  return pieces;
}

export const contractCases: ContractCase[] = [
  {
    name: "fs: a long text (a company's file) of every kind of character, whole or in pieces, is written whole and replaced whole",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await fs.mkdir(dir, { baseDir: "appData", recursive: true });
      const piece = 'line "quoted" \\ tab\t ✓ é 中文 🧑‍💼 \u2028 nul\u0000 end\n';
      // Longer than one message of the page takes: the host gets it in pieces.
      const long = piece.repeat(Math.ceil(2_500_000 / piece.length));
      await fs.writeTextFile(`${dir}/big.json`, long, { baseDir: "appData" });
      same(await fs.readTextFile(`${dir}/big.json`, { baseDir: "appData" }), long, "long text");
      // Given as pieces (a save that never joins them), split anywhere but inside a pair.
      const pieces = Array.from({ length: 40_000 }, (_, i) => `{"n": ${i}, "x": "ü🧑"},\n`);
      await fs.writeTextFile(`${dir}/big.json`, pieces, { baseDir: "appData" });
      same(await fs.readTextFile(`${dir}/big.json`, { baseDir: "appData" }), pieces.join(""), "pieces");
      // Several messages' worth, split anywhere (the halves of a pair in two
      // pieces too), with a pair at every third place so that the edges of
      // the messages the pieces are regrouped into fall inside some.
      const paired = "xx" + "a🧑".repeat(1_200_000);
      const cut = Array.from({ length: Math.ceil(paired.length / 77_777) }, (_, i) => paired.slice(i * 77_777, (i + 1) * 77_777));
      await fs.writeTextFile(`${dir}/big.json`, cut, { baseDir: "appData" });
      same((await fs.readTextFile(`${dir}/big.json`, { baseDir: "appData" })) === paired, true, "pairs at the edges");
      const other = `{"x": "${"ü".repeat(200_000)}"}`;
      await fs.writeTextFile(`${dir}/big.json`, [other], { baseDir: "appData" });
      same(await fs.readTextFile(`${dir}/big.json`, { baseDir: "appData" }), other, "replaced");
      await fs.writeTextFile(`${dir}/empty.txt`, [], { baseDir: "appData" });
      same(await fs.readTextFile(`${dir}/empty.txt`, { baseDir: "appData" }), "", "no pieces");
      await fs.remove(`${dir}/empty.txt`, { baseDir: "appData" });
      same((await fs.readDir(dir, { baseDir: "appData" })).map((e) => e.name), ["big.json"], "no temporary file left");
      await fs.remove(dir, { baseDir: "appData", recursive: true });
    },
  },
  {
    name: "fs: a JSON file, short or longer than a piece, two-space or laid out otherwise, reads as JSON.parse reads its text",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await fs.mkdir(dir, { baseDir: "appData", recursive: true });
      const value = companyLike(20_000);
      const layouts: [string, string][] = [
        ["two-space", JSON.stringify(value, null, 2)],
        ["tabs and CRLF", JSON.stringify(value, null, "\t").replace(/\n/g, "\r\n")],
        ["compact", JSON.stringify(value)],
        ["short", JSON.stringify({ tasks: [{ id: "ü" }, []], b: [] }, null, 2)],
        ["a root array", JSON.stringify([[1, 2], [], value.tasks.slice(0, 5000)], null, 2)],
        ["backslashes before characters beyond ASCII", JSON.stringify({ tasks: [{ t: "a\\✓ b\\\\é c\\🧑" }, ...value.tasks] }, null, 2)],
      ];
      for (const [what, text] of layouts) {
        await fs.writeTextFile(`${dir}/data.json`, text, { baseDir: "appData" });
        const parsed = await fs.readJsonFile(`${dir}/data.json`, { baseDir: "appData" });
        check(JSON.stringify(parsed) === JSON.stringify(JSON.parse(text)), `${what}: the value differs from JSON.parse's`);
      }
      // A company's file shows each element of its lists, under the list's name, as it is read.
      const seen = new Map<unknown[], [string, unknown][]>();
      await fs.writeTextFile(`${dir}/data.json`, JSON.stringify({ ...value, "odd \"name\"": [1, 2] }, null, 2), { baseDir: "appData" });
      const shown = (await fs.readJsonFile(`${dir}/data.json`, { baseDir: "appData" }, (member, element, list) => {
        const elements = seen.get(list) ?? [];
        seen.set(list, elements);
        elements.push([member, element]);
      })) as Record<string, unknown>;
      for (const [member, list] of Object.entries(shown)) {
        if (!Array.isArray(list) || list.length === 0) continue;
        const elements = seen.get(list) ?? [];
        same(elements.length, list.length, `${member}: each element shown once`);
        check(elements.every(([name, element], i) => name === member && element === list[i]), `${member}: its elements shown in order, under its name`);
      }
      // A member named __proto__, holding more than a piece's worth of elements, stays an own member as JSON.parse makes it.
      await fs.writeTextFile(`${dir}/proto.json`, `{"__proto__": [${'"x",'.repeat(300_000)}1], "b": []}`, { baseDir: "appData" });
      const proto = (await fs.readJsonFile(`${dir}/proto.json`, { baseDir: "appData" })) as Record<string, unknown>;
      check(Object.getPrototypeOf(proto) === Object.prototype && Object.keys(proto).join() === "__proto__,b", "__proto__ is an own member");
      same((proto["__proto__"] as unknown[]).length, 300_001, "the own __proto__ member's elements");
      await fs.remove(dir, { baseDir: "appData", recursive: true });
    },
  },
  {
    name: "fs: a JSON file that does not parse, short or long, rejects as JSON.parse does; a missing one as a read does",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await fs.mkdir(dir, { baseDir: "appData", recursive: true });
      const text = JSON.stringify(companyLike(20_000), null, 2);
      const middle = text.indexOf('"id": "t10000"');
      const damaged: [string, string][] = [
        ["a missing comma between elements", text.slice(0, middle) + text.slice(middle).replace("},\n    {", "}\n    {")],
        // The line break cuts a string where the page cuts lines.
        ["a raw line break inside a string", text.slice(0, middle) + text.slice(middle).replace("\\n", "\n")],
        ["an extra comma after the last element", text.replace(/\n  \],\n  "conversations"/, ",\n  ],\n  \"conversations\"")],
        ["a backslash before a character beyond ASCII", text.slice(0, middle) + text.slice(middle).replace("Prüfe ✓", "Prüfe \\✓")],
        ["an end cut off", text.slice(0, -40)],
        ["a short file cut off", '{"tasks": [1, 2'],
        ["an empty file", ""],
      ];
      for (const [what, bad] of damaged) {
        check(bad !== text, `${what}: the damage was not made`);
        await fs.writeTextFile(`${dir}/bad.json`, bad, { baseDir: "appData" });
        const err = await rejects(fs.readJsonFile(`${dir}/bad.json`, { baseDir: "appData" }), /\S/, what);
        check(err instanceof SyntaxError, `${what}: expected JSON.parse's SyntaxError, got ${String(err)}`);
      }
      await rejects(fs.readJsonFile(`${dir}/missing.json`, { baseDir: "appData" }), NO_SUCH_FILE, "missing file");
      await fs.remove(dir, { baseDir: "appData", recursive: true });
    },
  },
  {
    name: "fs: compact JSON given to writeJsonFile, whole or in pieces, is written as two-space JSON, and an incomplete one changes nothing",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await fs.mkdir(dir, { baseDir: "appData", recursive: true });
      const file = `${dir}/data.json`;
      const big = companyLike(20_000);
      const compact = JSON.stringify(big);
      // Cut anywhere: inside strings, escapes and pairs, between a bracket and what decides its emptiness.
      const cut = Array.from({ length: Math.ceil(compact.length / 77_777) }, (_, i) => compact.slice(i * 77_777, (i + 1) * 77_777));
      await fs.writeJsonFile(file, cut, { baseDir: "appData" });
      check((await fs.readTextFile(file, { baseDir: "appData" })) === JSON.stringify(big, null, 2), "in pieces: the file is not JSON.stringify(value, null, 2)");
      const small: unknown[] = [
        {},
        [],
        { a: [], b: {}, c: [[], {}, [[]]], d: { e: { f: [] } } },
        { "s\"{}[],: ": "\"{}[],:\\ \n\t\u0000 é 🧑‍💼", n: [0, -1.5, 1e21, 1e-7, true, false, null] },
        "a root string",
        12.5,
        null,
      ];
      for (const v of small) {
        await fs.writeJsonFile(file, JSON.stringify(v), { baseDir: "appData" });
        same(await fs.readTextFile(file, { baseDir: "appData" }), JSON.stringify(v, null, 2), `whole: ${JSON.stringify(v)}`);
      }
      // The last unit of the page's first message an opening bracket (its
      // emptiness decided by the next message) or a string's backslash.
      const edge = PIECE_LENGTH - 1;
      const atEdge = [
        ...["[]", "{}", "[1]", '{"k":[]}'].map((c) => ({ pad: "x".repeat(edge - 14), a: JSON.parse(c) as unknown })),
        { pad: `${"x".repeat(edge - 8)}"quoted"`, a: [] },
      ];
      for (const v of atEdge) {
        const text = JSON.stringify(v);
        check("[{\\".includes(text[edge]), `nothing to test at the edge of ${text.slice(edge - 2, edge + 4)}`);
        await fs.writeJsonFile(file, [text], { baseDir: "appData" });
        check((await fs.readTextFile(file, { baseDir: "appData" })) === JSON.stringify(v, null, 2), `at the edge: ${text.slice(edge - 2, edge + 4)}`);
      }
      await fs.writeJsonFile(file, cut, { baseDir: "appData" });
      const incomplete: [string, string[]][] = [
        ["unbalanced brackets, in pieces", cut.slice(0, -1)],
        ["unbalanced brackets", ['{"a":[1,', "2"]],
        ["an end inside a string", ['{"a":"ab', "c"]],
        ["a close bracket that matches nothing", ['{"a":1}}']],
      ];
      for (const [what, text] of incomplete) {
        await rejects(fs.writeJsonFile(file, text, { baseDir: "appData" }), /\S/, what);
        check((await fs.readTextFile(file, { baseDir: "appData" })) === JSON.stringify(big, null, 2), `${what}: the file changed`);
      }
      same((await fs.readDir(dir, { baseDir: "appData" })).map((e) => e.name), ["data.json"], "no temporary file left");
      await fs.remove(dir, { baseDir: "appData", recursive: true });
    },
  },
  {
    name: "fs: a JSON write built on the last one takes the runs it names from it, and is refused, changing nothing, when that write is not the file's",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await fs.mkdir(dir, { baseDir: "appData", recursive: true });
      const file = `${dir}/data.json`;
      const at = { baseDir: "appData" } as const;
      // Runs of 700 tasks, some longer than one message of the page; `same` says which runs to leave out.
      const run = 700;
      const keyed = (value: ReturnType<typeof companyLike>, same: (block: number) => boolean) => keyedTasks(value, run, same, (b) => `tasks#${b}`);
      const laidOut = async () => fs.readTextFile(file, at);
      const first = companyLike(3000);
      await fs.writeJsonFile(file, keyed(first, () => false), { ...at, id: "w1" });
      same(await laidOut(), JSON.stringify(first, null, 2), "the first write");
      const second = { ...first, tasks: [...first.tasks, { ...first.tasks[0], id: "new" }] };
      second.tasks[run + 1] = { ...second.tasks[run + 1], title: "changed ✓" };
      await fs.writeJsonFile(file, keyed(second, (b) => b !== 1 && b < 4), { ...at, id: "w2", builtOn: "w1" });
      check((await laidOut()) === JSON.stringify(second, null, 2), "built on the first: the file is not the second value laid out");
      const third = { ...second, settings: { theme: "light", nested: second.settings.nested } };
      await fs.writeJsonFile(file, keyed(third, () => true), { ...at, id: "w3", builtOn: "w2" });
      check((await laidOut()) === JSON.stringify(third, null, 2), "built on the second: the file is not the third value laid out");
      // Each refusal right after a write that could have been built on, so that only the named fault refuses it.
      const refused: [string, (last: string) => Promise<string>][] = [
        ["built on a write before the last", async () => "w2"],
        ["built on nothing", async () => "none"],
        ["the file replaced since the write", async (last) => (await fs.writeTextFile(file, JSON.stringify(third, null, 2), at), last)],
      ];
      for (const [i, [what, fault]] of refused.entries()) {
        await fs.writeJsonFile(file, keyed(third, () => false), { ...at, id: `base ${i}` });
        const builtOn = await fault(`base ${i}`);
        await rejects(fs.writeJsonFile(file, keyed(third, () => true), { ...at, id: `after ${i}`, builtOn }), new RegExp(BUILT_ON_GONE), what);
        check((await laidOut()) === JSON.stringify(third, null, 2), `${what}: the file changed`);
      }
      same((await fs.readDir(dir, at)).map((e) => e.name), ["data.json"], "no temporary file left");
      await fs.remove(dir, { ...at, recursive: true });
    },
  },
  {
    name: "fs: a JSON write may build on the file as read in keyed blocks, and is refused, changing nothing, when the file is not the one read",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await fs.mkdir(dir, { baseDir: "appData", recursive: true });
      const file = `${dir}/data.json`;
      const at = { baseDir: "appData" } as const;
      const block = 700;
      // Keyed as the store keys the blocks of a root array, which a read in keyed blocks names alike.
      const keyed = (value: ReturnType<typeof companyLike>, same: (block: number) => boolean) => keyedTasks(value, block, same, (b) => `"tasks"#${b}`);
      const read = async () => {
        let id: string | undefined;
        await fs.readJsonFile(file, { ...at, keyedBlocks: { blockRecords: block, named: (n) => (id = n) } });
        return id ?? "not named";
      };
      const laidOut = async () => fs.readTextFile(file, at);
      // Longer than a piece of a read, as a company's file is.
      const first = companyLike(8000);
      await fs.writeJsonFile(file, [JSON.stringify(first)], at);
      check((await laidOut()).length > 1 << 20, "the file is shorter than a piece of a read");
      const second = { ...first, tasks: [...first.tasks] };
      second.tasks[block + 1] = { ...second.tasks[block + 1], title: "changed ✓" };
      await fs.writeJsonFile(file, keyed(second, (b) => b !== 1), { ...at, id: "w1", builtOn: await read() });
      check((await laidOut()) === JSON.stringify(second, null, 2), "built on the read: the file is not the second value laid out");

      const readThenReplaced = await read();
      await fs.writeTextFile(file, JSON.stringify(second, null, 2), at);
      await rejects(fs.writeJsonFile(file, keyed(second, () => true), { ...at, id: "w2", builtOn: readThenReplaced }), new RegExp(BUILT_ON_GONE), "replaced since it was read");
      check((await laidOut()) === JSON.stringify(second, null, 2), "replaced since it was read: the file changed");
      same((await fs.readDir(dir, at)).map((e) => e.name), ["data.json"], "no temporary file left");
      await fs.remove(dir, { ...at, recursive: true });
    },
  },
  {
    name: "fs: a long file read as text decodes alike wherever characters and invalid bytes fall, the invalid ones replaced",
    async run({ platform: { fs, http, path }, server }) {
      const dir = scratch();
      await fs.mkdir(dir, { baseDir: "appData", recursive: true });
      const file = `${await path.baseDir("appData")}/${dir}/damaged.json`;
      // Every kind of character and of invalid UTF-8 (cut short, lone
      // continuation bytes, overlong, an encoded surrogate, bytes that never
      // occur), repeated through a file longer than a piece, so that the
      // edges of whatever pieces it crosses in fall among them (the host's
      // own tests put every kind at every place against an edge).
      const sample = new Uint8Array([
        ...new TextEncoder().encode('{"t": "Prüfe ✓ 中文 🧑‍💼 😀", "n": 1}\n'),
        0xe2, 0x82, 0x20, 0x80, 0x80, 0x80, 0x80, 0xf0, 0x9f, 0x98, 0x41, 0xc0, 0xaf, 0xed, 0xa0, 0x80, 0xff, 0xfe, 0x0a,
      ]);
      const bytes = new Uint8Array(2_500_003);
      for (let at = 0; at < bytes.length; at += sample.length) bytes.set(sample.subarray(0, Math.min(sample.length, bytes.length - at)), at);
      const planted = await http.fetch(`${server}/plant?path=${encodeURIComponent(file)}`, { method: "POST", body: bytes });
      check(planted.ok, `the file was not laid (HTTP ${planted.status})`);
      const text = await fs.readTextFile(`${dir}/damaged.json`, { baseDir: "appData" });
      const expected = new TextDecoder().decode(bytes);
      check(text.length === expected.length, `length: expected ${expected.length}, got ${text.length}`);
      for (let at = 0; at < text.length; at += 65_536) {
        same(text.slice(at, at + 65_536), expected.slice(at, at + 65_536), `the text from ${at}`);
      }
      await fs.remove(dir, { baseDir: "appData", recursive: true });
    },
  },
  {
    name: "fs: written text reads back, whole and by lines, and the folder lists it",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await fs.mkdir(`${dir}/a/b`, { baseDir: "appData", recursive: true });
      await fs.mkdir(`${dir}/a/b`, { baseDir: "appData", recursive: true });
      const text = "first line\r\nsecond ✓\n\nlast";
      await fs.writeTextFile(`${dir}/a/note.txt`, text, { baseDir: "appData" });
      same(await fs.readTextFile(`${dir}/a/note.txt`, { baseDir: "appData" }), text, "read text");
      const lines: string[] = [];
      for await (const line of await fs.readTextFileLines(`${dir}/a/note.txt`, { baseDir: "appData" })) lines.push(line);
      same(lines, ["first line", "second ✓", "", "last"], "lines");
      const bytes = await fs.readFile(`${dir}/a/note.txt`, { baseDir: "appData" });
      same(new TextDecoder().decode(bytes), text, "read file");
      same(await fs.readDir(`${dir}/a`, { baseDir: "appData" }), [
        { name: "b", isFile: false, isDirectory: true, isSymlink: false },
        { name: "note.txt", isFile: true, isDirectory: false, isSymlink: false },
      ], "read folder");
      same(await fs.exists(`${dir}/a/note.txt`, { baseDir: "appData" }), true, "exists");
      same(await fs.exists(`${dir}/a/missing.txt`, { baseDir: "appData" }), false, "missing");
      await fs.writeTextFile(`${dir}/a/note.txt`, "replaced", { baseDir: "appData" });
      same(await fs.readTextFile(`${dir}/a/note.txt`, { baseDir: "appData" }), "replaced", "rewritten");
      same((await fs.readDir(`${dir}/a`, { baseDir: "appData" })).map((e) => e.name), ["b", "note.txt"], "no temporary file left");
      await fs.remove(dir, { baseDir: "appData", recursive: true });
      same(await fs.exists(dir, { baseDir: "appData" }), false, "removed");
    },
  },
  {
    name: "fs: absolute paths work without a base folder; relative ones need one",
    async run({ platform }) {
      const data = await platform.path.baseDir("appData");
      const file = `${data}/${scratch()}.txt`;
      await platform.fs.writeTextFile(file, "abs");
      same(await platform.fs.readTextFile(file), "abs", "absolute read");
      await platform.fs.remove(file);
      await rejects(platform.fs.readTextFile("relative.txt"), /relative/, "relative without a base folder");
    },
  },
  {
    name: "fs: failures carry the system's text",
    async run({ platform: { fs } }) {
      const dir = scratch();
      await rejects(fs.readTextFile(`${dir}/missing.txt`, { baseDir: "appData" }), NO_SUCH_FILE, "missing file");
      await rejects(fs.writeTextFile(`${dir}/no/such/folder.txt`, "x", { baseDir: "appData" }), NO_SUCH_FILE, "missing folder");
      await fs.mkdir(dir, { baseDir: "appData" });
      await rejects(fs.mkdir(dir, { baseDir: "appData" }), /\(os error 17\)$/, "existing folder");
      await fs.writeTextFile(`${dir}/f.txt`, "x", { baseDir: "appData" });
      await rejects(fs.remove(dir, { baseDir: "appData" }), /\(os error 39\)$/, "non-empty folder without recursive");
      await fs.remove(dir, { baseDir: "appData", recursive: true });
    },
  },
  {
    name: "fs: copy makes an equal file, and removal takes whole company folders",
    async run({ platform: { fs } }) {
      const id = scratch();
      const folder = `Ormex/companies/${id}`;
      await fs.mkdir(folder, { baseDir: "appData", recursive: true });
      await fs.writeTextFile(`${folder}/ormex-data.json`, '{"a":1}', { baseDir: "appData" });
      await fs.copyFile(`${folder}/ormex-data.json`, `${folder}/copy.json`, { fromPathBaseDir: "appData", toPathBaseDir: "appData" });
      same(await fs.readTextFile(`${folder}/copy.json`, { baseDir: "appData" }), '{"a":1}', "copy");
      await fs.remove(folder, { baseDir: "appData", recursive: true });
      same(await fs.exists(folder, { baseDir: "appData" }), false, "company folder removed");
    },
  },
  {
    name: "fs: the home folder is out of reach but for reading the Codex credential file",
    async run({ platform: { fs } }) {
      const name = `${scratch()}.txt`;
      const data = `${scratch()}.txt`;
      await fs.writeTextFile(data, "in data", { baseDir: "appData" });
      await rejects(fs.writeTextFile(name, "in home", { baseDir: "home" }), NOT_ALLOWED, "write text in home");
      await rejects(fs.writeTextFile(".bashrc", "x", { baseDir: "home" }), NOT_ALLOWED, "write a start-up file");
      await rejects(fs.readTextFile(".ssh/id_rsa", { baseDir: "home" }), NOT_ALLOWED, "read a key");
      await rejects(fs.readTextFile(".codex/config.toml", { baseDir: "home" }), NOT_ALLOWED, "read beside the Codex file");
      await rejects(fs.writeTextFile(".codex/auth.json", "{}", { baseDir: "home" }), NOT_ALLOWED, "write the Codex file");
      await rejects(fs.copyFile(data, name, { fromPathBaseDir: "appData", toPathBaseDir: "home" }), NOT_ALLOWED, "copy into home");
      await rejects(fs.readFile(name, { baseDir: "home" }), NOT_ALLOWED, "read file in home");
      await rejects(fs.exists(name, { baseDir: "home" }), NOT_ALLOWED, "exists in home");
      await rejects(fs.mkdir(scratch(), { baseDir: "home" }), NOT_ALLOWED, "make folder in home");
      await rejects(fs.remove(name, { baseDir: "home" }), NOT_ALLOWED, "remove in home");
      await fs.remove(data, { baseDir: "appData" });
    },
  },
  {
    name: "fs: the web view's data is out of reach even for reading text",
    async run({ platform: { fs } }) {
      await rejects(fs.readTextFile("EBWebView/Local State", { baseDir: "appLocalData" }), NOT_ALLOWED, "read text");
      await rejects(fs.writeTextFile("EBWebView/x.txt", "x", { baseDir: "appLocalData" }), NOT_ALLOWED, "write text");
      await rejects(fs.mkdir("EBWebView/sub", { baseDir: "appLocalData", recursive: true }), NOT_ALLOWED, "make folder");
      await rejects(fs.readDir("EBWebView", { baseDir: "appLocalData" }), NOT_ALLOWED, "read folder");
      await rejects(fs.remove("EBWebView", { baseDir: "appLocalData", recursive: true }), NOT_ALLOWED, "remove");
      await rejects(fs.readTextFile("x/../EBWebView/a", { baseDir: "appLocalData" }), NOT_ALLOWED, "through ..");
      await rejects(fs.readTextFile("secrets.key", { baseDir: "appConfig" }), NOT_ALLOWED, "the fallback key of secrets");
    },
  },
  {
    name: "fs: .. cannot leave the application folders",
    async run({ platform: { fs } }) {
      await rejects(fs.readFile("../../../../../../etc/passwd", { baseDir: "appData" }), NOT_ALLOWED, "read file");
      await rejects(fs.exists("../..//../..", { baseDir: "appData" }), NOT_ALLOWED, "exists");
      await rejects(fs.mkdir("../outside", { baseDir: "appData" }), NOT_ALLOWED, "make folder");
      await rejects(fs.remove("..", { baseDir: "appData", recursive: true }), NOT_ALLOWED, "remove");
      await rejects(fs.writeTextFile("/etc/ormex-contract.txt", "x"), NOT_ALLOWED, "write outside home");
      await rejects(fs.readTextFile("/etc/hostname"), NOT_ALLOWED, "read outside home");
    },
  },
  {
    name: "fs: the Codex credential file in the home folder is readable",
    async run({ platform: { fs } }) {
      // Only the test's home holds this file; a real user's home is never written.
      const existing = await fs.readTextFile(".codex/auth.json", { baseDir: "home" }).catch((e: Error) => e);
      if (existing instanceof Error) {
        check(!NOT_ALLOWED.test(existing.message), `read refused: ${existing.message}`);
      }
    },
  },
  {
    name: "http: status, headers and text of an answer",
    async run({ platform: { http }, server }) {
      const res = await http.fetch(`${server}/text`);
      same(res.status, 200, "status");
      same(res.ok, true, "ok");
      same(res.headers.get("x-contract"), "yes", "header");
      same(await res.text(), "hello ✓", "text");
      const missing = await http.fetch(`${server}/status?code=418`);
      same(missing.status, 418, "status 418");
      same(await missing.text(), "status 418", "error body");
    },
  },
  {
    name: "http: method, headers and body reach the server",
    async run({ platform: { http }, server }) {
      const res = await http.fetch(`${server}/echo`, {
        method: "POST",
        headers: { "content-type": "application/json", "x-custom": "abc" },
        body: JSON.stringify({ q: "✓" }),
      });
      same(await res.json(), { method: "POST", contentType: "application/json", custom: "abc", body: '{"q":"✓"}' }, "echo");
    },
  },
  {
    name: "http: redirects are followed and binary bodies arrive intact",
    async run({ platform: { http }, server }) {
      const res = await http.fetch(`${server}/redirect`);
      same(res.status, 200, "redirected status");
      same(await res.text(), "hello ✓", "redirected body");
      const bytes = new Uint8Array(await (await http.fetch(`${server}/bytes?n=300000`)).arrayBuffer());
      same(bytes.length, 300000, "length");
      let intact = true;
      for (let i = 0; i < bytes.length; i++) if (bytes[i] !== i % 256) intact = false;
      check(intact, "binary body changed on the way");
    },
  },
  {
    name: "http: the body streams: its first piece arrives before the server has finished",
    async run({ platform: { http }, server }) {
      const id = scratch();
      const res = await http.fetch(`${server}/held?id=${id}`);
      const reader = res.body!.getReader();
      const decoder = new TextDecoder();
      let seen = "";
      while (!seen.includes("first|")) {
        const { done, value } = await reader.read();
        check(!done, "body ended before the server released it");
        seen += decoder.decode(value, { stream: true });
      }
      same(seen, "first|", "first piece alone");
      await (await http.fetch(`${server}/release?id=${id}`)).text();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        seen += decoder.decode(value, { stream: true });
      }
      same(seen, "first|second", "whole body");
    },
  },
  {
    name: "http: an AbortSignal cancels before the headers and during the body",
    async run({ platform: { http }, server }) {
      const early = new AbortController();
      const pending = http.fetch(`${server}/no-headers`, { signal: early.signal });
      setTimeout(() => early.abort(), 50);
      await abortRejects(pending, "abort before headers");

      const already = new AbortController();
      already.abort();
      await abortRejects(http.fetch(`${server}/text`, { signal: already.signal }), "signal aborted before the call");

      const late = new AbortController();
      const id = scratch();
      const res = await http.fetch(`${server}/held?id=${id}`, { signal: late.signal });
      const reader = res.body!.getReader();
      await reader.read();
      late.abort();
      await abortRejects(reader.read(), "abort during the body");
      await (await http.fetch(`${server}/release?id=${id}`)).text();
    },
  },
  {
    name: "http: a body cut off early fails its read with the engine's own text",
    async run({ platform: { http }, server }) {
      // The answer came, so the fetch resolves; the failure is the body's.
      const res = await http.fetch(`${server}/cut`);
      same(res.status, 200, "status of the cut answer");
      const err = await rejects(res.text(), /./, "reading the cut body");
      check(err instanceof TypeError, `the cut body rejects with a TypeError, not ${String(err)}`);
      // What the owner sees: the text of the HTTP engine (libcurl in the host,
      // undici in Node), not a class name in front of it.
      check(
        ["transfer closed with 143 bytes remaining to read", "other side closed"].includes(err.message),
        `the cut body's failure reads "${err.message}"`,
      );
    },
  },
  {
    name: "http: a refused connection rejects with a text, and only web addresses are allowed",
    async run({ platform: { http }, closedPort }) {
      const err = await rejects(http.fetch(`http://127.0.0.1:${closedPort}/`), /./, "refused connection");
      check(err instanceof TypeError, `a refused connection rejects with a TypeError, not ${err.name}`);
      await rejects(http.fetch("file:///etc/passwd"), NOT_ALLOWED, "file address");
      await rejects(http.fetch("ftp://127.0.0.1/x"), NOT_ALLOWED, "ftp address");
    },
  },
  {
    name: "http: a method with CR, LF or blanks is refused before anything is sent",
    async run({ platform: { http }, server }) {
      for (const method of ["GET /x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", "POST\n", "GE T", "\tGET"]) {
        const err = await rejects(http.fetch(`${server}/echo`, { method }), /./, JSON.stringify(method));
        check(err instanceof TypeError, `${JSON.stringify(method)} rejects with a TypeError, not ${err.name}`);
      }
    },
  },
  {
    name: "calls: arguments too deep or too large are refused at once, and the next call still answers",
    async run({ platform }) {
      let deep: unknown = 1;
      for (let i = 0; i < 100_000; i++) deep = [deep];
      const justDeepEnough = (levels: number) => {
        let v: unknown = 1;
        for (let i = 0; i < levels; i++) v = [v];
        return v;
      };
      const huge = "x".repeat(MAX_CALL_BYTES + 1);
      const refusals: [string, () => Promise<unknown>, string][] = [
        ["a command 100,000 levels deep", () => platform.invoke("set_keep_awake", { on: deep }), CALL_TOO_DEEP],
        ["an event 257 levels deep", () => platform.events.emit(`contract-${scratch()}`, justDeepEnough(256)), CALL_TOO_DEEP],
        ["a text over 64 MiB", () => platform.fs.writeTextFile(`${scratch()}.txt`, huge, { baseDir: "appData" }), CALL_TOO_LARGE],
      ];
      for (const [what, call, text] of refusals) {
        const err = await rejects(call(), /./, what);
        same(err.message, text, what);
      }
      // Deep but within the limit: the event goes through.
      await platform.events.emit(`contract-${scratch()}`, justDeepEnough(200));
      same(await platform.app.getName(), APP_NAME, "the next call");
    },
  },
  {
    name: "secrets: a protected value hides the clear text and reveals it back",
    async run({ platform: { secrets } }) {
      const value = "sk-ant-contract-ü-✓-" + scratch();
      const stored = await secrets.protect(value);
      check(!stored.includes(value) && !stored.includes("contract"), "the protected text shows the value");
      check(secrets.isProtected(stored), "isProtected of a protected text");
      check(!secrets.isProtected(value), "isProtected of a clear value");
      check((await secrets.protect(value)) !== stored, "two protections of one value are alike");
      same(await secrets.reveal(stored), value, "revealed");
      same(await secrets.reveal(await secrets.protect("")), "", "empty value");
      const flipped = stored.slice(0, -4) + (stored.endsWith("AAAA") ? "BBBB" : "AAAA");
      const err = await rejects(secrets.reveal(flipped), /./, "damaged text");
      same(err.message, REVEAL_FAILURE, "damaged text's failure");
      await rejects(secrets.reveal("clear value"), /./, "clear value");
      await secrets.remove(stored);
    },
  },
  {
    // Refused before any dialog shows, so no one has to answer it.
    name: "dialog: an open's multiple option must be true or false",
    async run({ platform: { dialog } }) {
      const options = { multiple: "yes" } as unknown as { multiple: boolean };
      await rejects(dialog.open(options), /^invalid argument "multiple": expected true or false$/, "multiple: \"yes\"");
    },
  },
  {
    name: "opener: only mailto, tel, http and https addresses",
    async run({ platform: { opener } }) {
      for (const url of ["file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "zozaredu://openrouter", "/etc/passwd", " https://x"]) {
        await rejects(opener.openUrl(url), NOT_ALLOWED, url);
      }
    },
  },
  {
    name: "path: base folders are absolute and named after the application",
    async run({ platform: { path } }) {
      const data = await path.baseDir("appData");
      check(path.isAbsolute(data), "absolute data folder");
      check(data.endsWith(APP_IDENTIFIER), `data folder ${data}`);
      for (const dir of ["appConfig", "appLocalData", "appCache", "appLog", "home"] as const) {
        check(path.isAbsolute(await path.baseDir(dir)), dir);
      }
      same(path.join(data, "Ormex", "companies.json"), `${data}/Ormex/companies.json`, "join");
      same(path.normalize("/a//b/./c/../d/"), "/a/b/d/", "normalize");
      same([path.basename("/a/b.json"), path.dirname("/a/b.json"), path.extname("/a/b.json")], ["b.json", "/a", ".json"], "parts");
    },
  },
  {
    name: "app: name, version and identifier",
    async run({ platform: { app } }) {
      same([await app.getName(), await app.getVersion(), await app.getIdentifier()], [APP_NAME, APP_VERSION, APP_IDENTIFIER], "app info");
    },
  },
  {
    name: "events: a listener hears emits to all and to its own window until it stops listening",
    async run({ platform }) {
      const name = `contract-${scratch()}`;
      const heard: unknown[] = [];
      const stop = await platform.events.listen<unknown>(name, (p) => heard.push(p));
      await platform.events.emit(name, { n: 1 });
      await platform.events.emitTo(platform.window.currentLabel(), name, { n: 2 });
      await platform.events.emitTo("company-none", name, { n: 3 });
      for (let i = 0; i < 100 && heard.length < 2; i++) await new Promise((r) => setTimeout(r, 10));
      stop();
      await platform.events.emit(name, { n: 4 });
      await new Promise((r) => setTimeout(r, 50));
      same(heard, [{ n: 1 }, { n: 2 }], "heard");
    },
  },
  {
    name: "window: the current window is listed and found by its label",
    async run({ platform: { window } }) {
      same(window.currentLabel(), "main", "label");
      const found = await window.find("main");
      same(found?.label, "main", "found");
      check((await window.list()).some((w) => w.label === "main"), "listed");
      same(await window.find("company-does-not-exist"), null, "unknown label");
    },
  },
  {
    name: "invoke: an unknown command fails; notifications and deep links answer",
    async run({ platform }) {
      await rejects(platform.invoke("no_such_command"), /no_such_command/, "unknown command");
      await rejects(platform.invoke("RUN_SHELL", { command: "true", cwd: "/", extraEnv: [] }), /RUN_SHELL/, "letter case matters");
      same(typeof (await platform.notification.isPermissionGranted()), "boolean", "permission");
      const link = await platform.deepLink.getCurrent();
      check(link === null || Array.isArray(link), "deep link");
    },
  },
];
