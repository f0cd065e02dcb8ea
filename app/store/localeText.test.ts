import { keptFormats, localeDateText, localeDateTimeText, localeTimeText } from "./localeText";

const dates = [new Date(2026, 0, 5, 9, 7, 3), new Date(Date.UTC(2025, 11, 31, 23, 59, 59)), new Date(0), new Date(NaN)];

describe("locale texts of dates", () => {
  // The texts the screens, the turns and the schedules showed before: the Date methods' own.
  it.each([
    ["no locale, no options", undefined, undefined],
    ["the caller's default locale", [], { hour: "2-digit", minute: "2-digit" }],
    ["month and day with a time", [], { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }],
    ["a time style", undefined, { timeStyle: "short" }],
    ["a date style", "en-GB", { dateStyle: "medium" }],
    ["month and day in a locale", "de-DE", { month: "short", day: "numeric" }],
    ["only a weekday", "en-US", { weekday: "long" }],
    ["only an hour", "fr-FR", { hour: "numeric" }],
  ] as const)("match toLocaleString and its kin: %s", (_name, locales, options) => {
    const o = options as Intl.DateTimeFormatOptions | undefined;
    const l = locales as string | string[] | undefined;
    for (const d of dates) {
      expect(localeDateTimeText(d, l, o)).toBe(d.toLocaleString(l, o));
      // A style of the other kind is refused by the Date methods and not asked of these.
      if (o?.timeStyle === undefined) expect(localeDateText(d, l, o)).toBe(d.toLocaleDateString(l, o));
      if (o?.dateStyle === undefined) expect(localeTimeText(d, l, o)).toBe(d.toLocaleTimeString(l, o));
    }
  });

  it("refuses what the Date methods refuse", () => {
    expect(() => localeTimeText(dates[0], "en-US", { hour: "sometimes" as never })).toThrow(RangeError);
    expect(() => localeDateTimeText(dates[0], "not a locale!")).toThrow(RangeError);
  });

  it("keeps one formatter per kind of text, and a bounded number of them", () => {
    const before = keptFormats();
    for (let minute = 0; minute < 500; minute++) localeTimeText(new Date(2026, 0, 1, 10, minute), [], { hour: "2-digit", minute: "2-digit" });
    expect(keptFormats()).toBeLessThanOrEqual(before + 1);
    for (const timeZone of Intl.supportedValuesOf("timeZone").slice(0, 100)) {
      expect(localeDateTimeText(dates[0], "en-US", { timeZone })).toBe(dates[0].toLocaleString("en-US", { timeZone }));
    }
    expect(keptFormats()).toBeLessThanOrEqual(32);
  });
});
