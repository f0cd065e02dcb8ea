// Number and date texts shared by the work screens (money: store/money.ts).
import { localeDateText, localeDateTimeText, localeTimeText } from "../../store/localeText";
import { roundHalfUp } from "../../store/money";

/** 999 → "999", 1,000 → "1.0K", 1,250,000 → "1.3M" (one decimal, ties up). */
export function shortTokens(n: number): string {
  const v = Number.isFinite(n) ? n : 0;
  if (v >= 1_000_000) return `${roundHalfUp(v / 1_000_000, 1).toFixed(1)}M`;
  if (v >= 1_000) return `${roundHalfUp(v / 1_000, 1).toFixed(1)}K`;
  return String(Math.round(v));
}

// Made once, as the date formatters are (store/localeText.ts): a number's
// toLocaleString makes a formatter at every call.
let numberFormat: Intl.NumberFormat | null = null;

/** A number with the locale's digit grouping, as its toLocaleString() gives it. */
export function grouped(n: number): string {
  return (numberFormat ??= new Intl.NumberFormat()).format(Number.isFinite(n) ? n : 0);
}

function asDate(iso: string | null | undefined): Date | null {
  if (!iso) return null;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** Local date and time in the platform's default format; "" for a missing or unreadable time. */
export function localDateTime(iso: string | null | undefined): string {
  const d = asDate(iso);
  return d ? localeDateTimeText(d) : "";
}

/** Local date in the platform's default format. */
export function localDate(iso: string | null | undefined): string {
  const d = asDate(iso);
  return d ? localeDateText(d) : "";
}

/** Two-digit hour and minute in the locale's time format. */
export function localTime(iso: string | null | undefined): string {
  const d = asDate(iso);
  return d ? localeTimeText(d, [], { hour: "2-digit", minute: "2-digit" }) : "";
}

/** Short month name, day, two-digit hour and minute. */
export function shortDateTime(iso: string | null | undefined): string {
  const d = asDate(iso);
  return d ? localeDateTimeText(d, [], { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }) : "";
}

/** The part of a path after its last "/" or "\"; the whole path when it has none. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? path : path.slice(cut + 1);
}
