// Dates in the locale's words, through formatters made once and kept.
//
// Date.prototype.toLocaleString and its kin make a new formatter on every
// call. In the window's script engine each one holds some 50 kB of native
// memory that its collector does not count, so it is not pressed to collect
// them: a screen that formats the times of its rows on every render, or a
// turn that words its own time, grew the web process by hundreds of MB an
// hour of steady work, and the memory was not given back when the work
// stopped. These functions give the same texts as those methods.

type Locales = string | string[] | undefined;
type Required = "any" | "date" | "time";

const DATE_FIELDS = ["weekday", "year", "month", "day"] as const;
const TIME_FIELDS = ["dayPeriod", "hour", "minute", "second", "fractionalSecondDigits"] as const;

/** At most this many formatters are kept; the callers use a handful, so the limit only bounds a caller gone astray. */
const MAX_FORMATS = 32;
const formats = new Map<string, Intl.DateTimeFormat>();

/**
 * The options as the Date methods complete them (ToDateTimeOptions): when
 * none of the fields the method shows is asked for, and no date or time
 * style, it shows its default fields, numeric.
 */
function completed(options: Intl.DateTimeFormatOptions | undefined, required: Required): Intl.DateTimeFormatOptions {
  const given: Intl.DateTimeFormatOptions = { ...options };
  const has = (fields: readonly string[]) => fields.some((f) => (given as Record<string, unknown>)[f] !== undefined);
  let needDefaults = given.dateStyle === undefined && given.timeStyle === undefined;
  if (required !== "time" && has(DATE_FIELDS)) needDefaults = false;
  if (required !== "date" && has(TIME_FIELDS)) needDefaults = false;
  if (!needDefaults) return given;
  if (required !== "time") Object.assign(given, { year: "numeric", month: "numeric", day: "numeric" });
  if (required !== "date") Object.assign(given, { hour: "numeric", minute: "numeric", second: "numeric" });
  return given;
}

function formatFor(locales: Locales, options: Intl.DateTimeFormatOptions | undefined, required: Required): Intl.DateTimeFormat {
  const key = JSON.stringify([required, locales ?? null, options ?? null]);
  let format = formats.get(key);
  if (!format) {
    // Made before it is kept: options the engine refuses throw as the Date methods do.
    format = new Intl.DateTimeFormat(locales, completed(options, required));
    if (formats.size >= MAX_FORMATS) formats.clear();
    formats.set(key, format);
  }
  return format;
}

function text(date: Date, locales: Locales, options: Intl.DateTimeFormatOptions | undefined, required: Required): string {
  if (Number.isNaN(date.getTime())) return "Invalid Date";
  return formatFor(locales, options, required).format(date);
}

/** As date.toLocaleString(locales, options). */
export function localeDateTimeText(date: Date, locales?: Locales, options?: Intl.DateTimeFormatOptions): string {
  return text(date, locales, options, "any");
}

/** As date.toLocaleDateString(locales, options). */
export function localeDateText(date: Date, locales?: Locales, options?: Intl.DateTimeFormatOptions): string {
  return text(date, locales, options, "date");
}

/** As date.toLocaleTimeString(locales, options). */
export function localeTimeText(date: Date, locales?: Locales, options?: Intl.DateTimeFormatOptions): string {
  return text(date, locales, options, "time");
}

/** How many formatters are kept (for the tests). */
export function keptFormats(): number {
  return formats.size;
}
