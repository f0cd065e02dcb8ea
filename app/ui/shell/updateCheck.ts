// Asks the product web site once per window start whether a newer version is
// out. The program only offers the download page; it downloads nothing itself.
import { buildSettings } from "../../buildSettings";
import { platform } from "../../platform";
import type { Platform } from "../../platform/types";
import { openInBrowser } from "./openInBrowser";

export interface UpdateInfo {
  latest: string;
  current: string;
  url: string;
  notes: string;
}

/** The running version when the host cannot tell it. */
const FALLBACK_VERSION = "1.1.0";

export const feedURL = (): string => `${buildSettings().productSiteURL}/version.json`;
export const downloadPage = (): string => buildSettings().productSiteURL;

function versionParts(version: string): number[] {
  return version.split(/[.-]/).map((part) => {
    const digits = /^\d+/.exec(part);
    return digits ? Number(digits[0]) : 0;
  });
}

/** Whether `candidate` is a higher version than `current`, part by part ("1.10.0" > "1.9.9", "beta" counts 0). */
export function isNewerVersion(candidate: string, current: string): boolean {
  const a = versionParts(candidate);
  const b = versionParts(current);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

async function runningVersion(p: Platform): Promise<string> {
  try {
    return await p.app.getVersion();
  } catch {
    return FALLBACK_VERSION;
  }
}

/** The newer version on offer, or null; never fails. */
export async function checkForUpdate(p: Platform = platform()): Promise<UpdateInfo | null> {
  try {
    const current = await runningVersion(p);
    const res = await p.http.fetch(feedURL(), { method: "GET", headers: { "cache-control": "no-cache" } });
    if (res.status < 200 || res.status > 299) {
      await res.body?.cancel().catch(() => undefined);
      return null;
    }
    const feed = (await res.json()) as { version?: unknown; url?: unknown; notes?: unknown } | null;
    if (typeof feed !== "object" || feed === null) return null;
    const raw = feed.version ?? "";
    if (typeof raw !== "string") return null;
    const latest = raw.trim();
    if (latest === "" || !isNewerVersion(latest, current)) return null;
    const url = typeof feed.url === "string" && feed.url !== "" ? feed.url : downloadPage();
    const notes = typeof feed.notes === "string" ? feed.notes : "";
    return { latest, current, url, notes };
  } catch {
    return null;
  }
}

export function openDownloadPage(url?: string | null): Promise<void> {
  return openInBrowser(url ? url : downloadPage());
}
