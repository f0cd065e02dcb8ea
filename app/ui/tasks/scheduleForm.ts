// The recurring-task editor's fields: how typed values become schedule values.
import { pad2, type ScheduleRecord } from "../../store/model";

function wholeNumber(text: string): number | null {
  const t = text.trim();
  if (t === "") return null;
  const n = Number(t);
  return Number.isFinite(n) ? Math.trunc(n) : null;
}

function clamp(n: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, n));
}

/** "Every … hours": 1..48; empty or not a number gives 1. */
export function everyHoursFrom(text: string): number {
  const n = wholeNumber(text);
  return n === null ? 1 : clamp(n, 1, 48);
}

/** "Day of the month": 1..28; empty or not a number gives 1. */
export function dayOfMonthFrom(text: string): number {
  const n = wholeNumber(text);
  return n === null ? 1 : clamp(n, 1, 28);
}

/** "HH:MM" → hour and minute; a missing or non-numeric part gives 0 (kept in range). */
export function timeFrom(text: string): { hour: number; minute: number } {
  const [h = "", m = ""] = text.split(":");
  const part = (s: string, max: number) => {
    const n = /^\s*\d+\s*$/.test(s) ? Number.parseInt(s, 10) : 0;
    return clamp(n, 0, max);
  };
  return { hour: part(h, 23), minute: part(m, 59) };
}

export function timeText(s: Pick<ScheduleRecord, "hour" | "minute">): string {
  return `${pad2(s.hour)}:${pad2(s.minute)}`;
}

/** `runAt` as the value of a local date-and-time input, to the minute ("2026-03-14T09:30"); "" when unreadable. */
export function localInputValue(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return "";
  return `${String(d.getFullYear()).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}T${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** A local date-and-time input value as a UTC ISO time; null for an empty or unreadable entry. */
export function runAtFrom(value: string): string | null {
  const m = /^(\d{4,})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?/.exec(value.trim());
  if (!m) return null;
  const [, y, mo, d, h, mi] = m.map(Number);
  const date = new Date(y, mo - 1, d, h, mi, 0, 0);
  if (Number.isNaN(date.getTime()) || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date.toISOString();
}
