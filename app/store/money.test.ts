import { dollars, money } from "./money";

describe("the money format", () => {
  it.each([
    [0, "0.00"],
    [1.005, "1.01"],
    [2.675, "2.68"],
    [3.75, "3.75"],
    [1.5 + 2.25, "3.75"],
    [0.1 + 0.2, "0.30"],
    [10, "10.00"],
    [Number.NaN, "0.00"],
  ])("$%d shows as %s", (n, text) => {
    expect(money(n)).toBe(text);
    expect(dollars(n)).toBe(`$${text}`);
  });
});
