import { byId, replaceRecord } from "./records";

interface Rec {
  id: string;
  v: number;
}

// Long enough to be looked up through the index of its ids.
const list = (n: number, prefix = "r"): Rec[] => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}`, v: i }));

describe("records found by id in a long list", () => {
  it("finds every record, and nothing for an id it does not hold, as a search would", () => {
    for (const n of [3, 64, 500]) {
      const l = list(n);
      for (const r of l) expect(byId(l, r.id)).toBe(r);
      expect(byId(l, "missing")).toBeUndefined();
      expect(byId(l, null)).toBeUndefined();
    }
  });

  it("finds the first of equal ids", () => {
    const l = [...list(100), { id: "r5", v: -1 }];
    expect(byId(l, "r5")?.v).toBe(5);
    const replaced = replaceRecord(l, "r5", (r) => ({ ...r, v: 1e6 }));
    expect([replaced[5].v, replaced[100].v]).toEqual([1e6, -1]);
  });

  it("finds records in each list that replacements made, and the replaced ones only there", () => {
    const first = list(300);
    let l = first;
    for (const i of [0, 150, 299, 150]) {
      const before = l;
      l = replaceRecord(l, `r${i}`, (r) => ({ ...r, v: r.v + 1000 }));
      expect(l).not.toBe(before);
      expect(byId(l, `r${i}`)?.v).toBe(byId(before, `r${i}`)!.v + 1000);
    }
    expect(byId(l, "r150")?.v).toBe(2150);
    expect(byId(first, "r150")?.v).toBe(150);
    expect(byId(l, "r7")).toBe(first[7]);
    expect(replaceRecord(l, "missing", (r) => ({ ...r, v: 0 }))).toBe(l);
    expect(replaceRecord(l, "r1", (r) => r)).toBe(l);
  });

  it("still finds records in a list changed in place after it was looked up", () => {
    const l = list(200);
    expect(byId(l, "r10")).toBe(l[10]);
    [l[10], l[20]] = [l[20], l[10]];
    l.push({ id: "late", v: -2 });
    l.splice(0, 1, { id: "new0", v: -3 });
    expect(byId(l, "r10")).toBe(l[20]);
    expect(byId(l, "r20")).toBe(l[10]);
    expect(byId(l, "late")?.v).toBe(-2);
    expect(byId(l, "new0")?.v).toBe(-3);
    expect(byId(l, "r0")).toBeUndefined();
  });
});
