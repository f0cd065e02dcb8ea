// Secrets at rest: the company file never holds a secret in clear text. Saving
// replaces each non-empty secret by the text the secrets service protects it
// as; loading reveals it again. Clear values an older file holds are read as
// they are and protected at the next save.
//
// A value is protected once and its protected text reused while it stays the
// same, so saving does not mint a new ciphertext (and a new stored entry) each
// time. A protected text that cannot be revealed is never thrown away: the
// field loads empty and the next save writes the old protected text back, unless
// the owner typed a new value meanwhile.
import { isProtectedText } from "../platform/constants";
import type { SecretsService } from "../platform/types";
import { secretSettingKeys, type CompanyData, type ConnectorRecord } from "./model";
import { isRecord } from "./paths";

const AUTH_SECRETS = ["clientSecret", "accessToken", "refreshToken"] as const;
const KEYED_SECRETS = ["headers", "env"] as const;

interface Slot {
  clear: string;
  protectedText: string;
}

/** Every secret field of the data: its path (stable across saves), its getter and setter. */
interface SecretField {
  path: string;
  get(): unknown;
  set(value: string): void;
}

function secretFields(data: CompanyData, copy: boolean): { data: CompanyData; fields: SecretField[] } {
  const fields: SecretField[] = [];
  const settings = copy ? { ...data.settings } : data.settings;
  const out: CompanyData = copy ? { ...data, settings } : data;
  if (isRecord(settings)) {
    for (const key of secretSettingKeys) {
      fields.push({ path: `settings.${key}`, get: () => settings[key], set: (v) => (settings[key] = v) });
    }
  }
  if (Array.isArray(data.connectors)) {
    const connectors = copy ? data.connectors.slice() : data.connectors;
    if (copy) out.connectors = connectors;
    connectors.forEach((c, i) => {
      if (!isRecord(c)) return;
      const conn = (copy ? { ...c } : c) as ConnectorRecord;
      if (copy) connectors[i] = conn;
      const tag = typeof conn.id === "string" ? conn.id : `#${i}`;
      fields.push({
        path: `connectors.${tag}.oauthClientSecret`,
        get: () => conn.oauthClientSecret,
        set: (v) => (conn.oauthClientSecret = v),
      });
      // Header and environment values: an API key is typed into them as often as not.
      for (const member of KEYED_SECRETS) {
        if (!isRecord(conn[member])) continue;
        const values: Record<string, unknown> = copy ? { ...conn[member] } : conn[member];
        if (copy) conn[member] = values as Record<string, string>;
        for (const name of Object.keys(values)) {
          fields.push({ path: `connectors.${tag}.${member}.${name}`, get: () => values[name], set: (v) => (values[name] = v) });
        }
      }
      if (isRecord(conn.auth)) {
        const auth = copy ? { ...conn.auth } : conn.auth;
        if (copy) conn.auth = auth;
        for (const key of AUTH_SECRETS) {
          fields.push({
            path: `connectors.${tag}.auth.${key}`,
            get: () => (auth as unknown as Record<string, unknown>)[key],
            set: (v) => ((auth as unknown as Record<string, unknown>)[key] = v),
          });
        }
      }
    });
  }
  return { data: out, fields };
}

/** Every protected text a parsed file holds (to forget them when its company is deleted). */
export function protectedTextsIn(parsed: unknown): string[] {
  if (!isRecord(parsed)) return [];
  const { fields } = secretFields(parsed as CompanyData, false);
  return fields.map((f) => f.get()).filter((v): v is string => typeof v === "string" && isProtectedText(v));
}

export class SecretVault {
  private readonly slots = new Map<string, Map<string, Slot>>();
  /** Protected texts that could not be revealed, kept so a save does not lose them. */
  private readonly unrevealed = new Map<string, Map<string, string>>();

  constructor(private readonly secrets: () => SecretsService) {}

  private slotsOf(companyId: string): Map<string, Slot> {
    let m = this.slots.get(companyId);
    if (!m) this.slots.set(companyId, (m = new Map()));
    return m;
  }

  /** Puts the clear values in place, in the freshly parsed data. Returns how many could not be revealed. */
  async reveal(companyId: string, data: CompanyData): Promise<number> {
    const { fields } = secretFields(data, false);
    const slots = this.slotsOf(companyId);
    const lost = new Map<string, string>();
    await Promise.all(
      fields.map(async (f) => {
        const v = f.get();
        if (typeof v !== "string" || !isProtectedText(v)) return;
        try {
          const clear = await this.secrets().reveal(v);
          f.set(clear);
          slots.set(f.path, { clear, protectedText: v });
        } catch {
          f.set("");
          lost.set(f.path, v);
        }
      }),
    );
    this.unrevealed.set(companyId, lost);
    return lost.size;
  }

  /**
   * A copy of the data ready to be written: every secret protected. The data
   * itself is not touched; only the records that hold secrets are copied.
   * Returns the protected texts that the write makes obsolete.
   */
  async protect(companyId: string, data: CompanyData): Promise<{ data: CompanyData; obsolete: string[] }> {
    const { data: out, fields } = secretFields(data, true);
    const slots = this.slotsOf(companyId);
    const lost = this.unrevealed.get(companyId);
    const obsolete: string[] = [];
    await Promise.all(
      fields.map(async (f) => {
        const v = f.get();
        if (typeof v !== "string") return;
        const slot = slots.get(f.path);
        if (v === "") {
          const kept = lost?.get(f.path);
          if (kept !== undefined) f.set(kept);
          else if (slot) {
            obsolete.push(slot.protectedText);
            slots.delete(f.path);
          }
          return;
        }
        if (slot && slot.clear === v) {
          f.set(slot.protectedText);
          return;
        }
        const protectedText = await this.secrets().protect(v);
        if (slot) obsolete.push(slot.protectedText);
        slots.set(f.path, { clear: v, protectedText });
        lost?.delete(f.path);
        f.set(protectedText);
      }),
    );
    return { data: out, obsolete };
  }

  /** Forgets the stored entries of texts no longer written anywhere; failures are ignored. */
  async forget(texts: string[]): Promise<void> {
    await Promise.all(texts.map((t) => this.secrets().remove(t).catch(() => undefined)));
  }

  dropCompany(companyId: string): void {
    this.slots.delete(companyId);
    this.unrevealed.delete(companyId);
  }
}
