// Build settings of the front end: the product web site, the base addresses of
// the outside services and the OAuth client id of the Anthropic sign-in.
//
// They are fixed when the front end is built. The values come from, in order
// (later wins):
//   1. DEFAULT_BUILD_SETTINGS below, the same values as the host's
//      host/manifest/build_settings.json (a unit test keeps the two equal);
//   2. import.meta.env.VITE_ORMEX_BUILD_SETTINGS: the text of a build settings
//      JSON file (all keys or some). vite.config.ts passes the file it was
//      given, so the host and the front end of one build agree;
//   3. import.meta.env.VITE_ORMEX_<KEY>, one variable per key, named after the
//      key in upper snake case: VITE_ORMEX_ANTHROPIC_API_URL,
//      VITE_ORMEX_OPENAI_API_URL, VITE_ORMEX_PRODUCT_SITE_URL, ... (see
//      ENV_NAMES). Handy for `VITE_ORMEX_OPENAI_API_URL=http://127.0.0.1:9 npm run build`;
//   4. overrideBuildSettings(), for tests only (Vitest runs the sources, so
//      nothing is baked in there).
//
// Addresses are absolute http(s) addresses; one trailing "/" is dropped so
// that the fixed paths the callers append ("/v1/messages") join cleanly. The
// public defaults are https; an end-to-end build points them at loopback fakes
// over plain http.

export interface BuildSettings {
  /** The product web site: update feed, download page, OAuth client metadata. */
  productSiteURL: string;
  /** Anthropic API: the Messages interface. */
  anthropicApiURL: string;
  /** Anthropic console: OAuth token endpoint and the code callback page. */
  anthropicConsoleURL: string;
  /** Anthropic's web site where the account sign-in's authorization page lives. */
  anthropicSignInURL: string;
  openaiApiURL: string;
  /** Google's Generative Language API. */
  googleApiURL: string;
  xaiApiURL: string;
  /** OpenRouter: its API under /api/v1 and its sign-in page /auth. */
  openrouterURL: string;
  ollamaCloudURL: string;
  telegramApiURL: string;
  /** The public ntfy service. */
  ntfyURL: string;
  /** The public OAuth client id issued for the application's Anthropic sign-in. */
  anthropicOAuthClientId: string;
}

export type BuildSettingKey = keyof BuildSettings;

export const DEFAULT_BUILD_SETTINGS: Readonly<BuildSettings> = Object.freeze({
  productSiteURL: "https://ormex.zandoro.com",
  anthropicApiURL: "https://api.anthropic.com",
  anthropicConsoleURL: "https://console.anthropic.com",
  anthropicSignInURL: "https://claude.ai",
  openaiApiURL: "https://api.openai.com",
  googleApiURL: "https://generativelanguage.googleapis.com",
  xaiApiURL: "https://api.x.ai",
  openrouterURL: "https://openrouter.ai",
  ollamaCloudURL: "https://ollama.com",
  telegramApiURL: "https://api.telegram.org",
  ntfyURL: "https://ntfy.sh",
  anthropicOAuthClientId: "0f6d3c52-8e0a-4b7e-9a51-ormex-desktop",
});

const KEYS = Object.keys(DEFAULT_BUILD_SETTINGS) as BuildSettingKey[];

/** The per-key variable of every setting. */
export const ENV_NAMES: Readonly<Record<BuildSettingKey, string>> = Object.freeze({
  productSiteURL: "VITE_ORMEX_PRODUCT_SITE_URL",
  anthropicApiURL: "VITE_ORMEX_ANTHROPIC_API_URL",
  anthropicConsoleURL: "VITE_ORMEX_ANTHROPIC_CONSOLE_URL",
  anthropicSignInURL: "VITE_ORMEX_ANTHROPIC_SIGN_IN_URL",
  openaiApiURL: "VITE_ORMEX_OPENAI_API_URL",
  googleApiURL: "VITE_ORMEX_GOOGLE_API_URL",
  xaiApiURL: "VITE_ORMEX_XAI_API_URL",
  openrouterURL: "VITE_ORMEX_OPENROUTER_URL",
  ollamaCloudURL: "VITE_ORMEX_OLLAMA_CLOUD_URL",
  telegramApiURL: "VITE_ORMEX_TELEGRAM_API_URL",
  ntfyURL: "VITE_ORMEX_NTFY_URL",
  anthropicOAuthClientId: "VITE_ORMEX_ANTHROPIC_OAUTH_CLIENT_ID",
});

type Env = Record<string, unknown>;

// Vite replaces import.meta.env at build time; under Node it may be missing.
function buildEnv(): Env {
  try {
    return ((import.meta as unknown as { env?: Env }).env ?? {}) as Env;
  } catch {
    return {};
  }
}

function isAddressKey(key: BuildSettingKey): boolean {
  return key !== "anthropicOAuthClientId";
}

function checkedValue(key: BuildSettingKey, raw: unknown, from: string): string {
  if (typeof raw !== "string" || raw.trim() === "") {
    throw new Error(`Build setting ${key} from ${from} must be a non-empty text.`);
  }
  let value = raw.trim();
  if (!isAddressKey(key)) return value;
  if (!/^https?:\/\/[^/]/i.test(value)) {
    throw new Error(`Build setting ${key} from ${from} must be an http(s) address, got "${value}".`);
  }
  if (value.endsWith("/")) value = value.slice(0, -1);
  return value;
}

function layer(target: BuildSettings, source: Partial<Record<string, unknown>>, from: string): void {
  for (const key of KEYS) {
    const raw = source[key];
    if (raw !== undefined) target[key] = checkedValue(key, raw, from);
  }
}

/** The settings this build was made with, before any test override. */
export function resolveBuildSettings(env: Env = buildEnv()): BuildSettings {
  const settings: BuildSettings = { ...DEFAULT_BUILD_SETTINGS };
  const fileText = env.VITE_ORMEX_BUILD_SETTINGS;
  if (typeof fileText === "string" && fileText.trim() !== "") {
    let parsed: unknown;
    try {
      parsed = JSON.parse(fileText);
    } catch (e) {
      throw new Error(`VITE_ORMEX_BUILD_SETTINGS is not JSON: ${(e as Error).message}`);
    }
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) {
      throw new Error("VITE_ORMEX_BUILD_SETTINGS must hold a JSON object.");
    }
    layer(settings, parsed as Record<string, unknown>, "VITE_ORMEX_BUILD_SETTINGS");
  }
  const perKey: Record<string, unknown> = {};
  for (const key of KEYS) {
    const v = env[ENV_NAMES[key]];
    if (typeof v === "string" && v !== "") perKey[key] = v;
  }
  layer(settings, perKey, "the build environment");
  return settings;
}

let built: BuildSettings | null = null;
let current: Readonly<BuildSettings> | null = null;

/** The build settings in force. Cheap: computed once. */
export function buildSettings(): Readonly<BuildSettings> {
  if (!current) {
    built ??= resolveBuildSettings();
    current = Object.freeze({ ...built });
  }
  return current;
}

/**
 * Tests only: lays the given values over the build's settings until the next
 * call; `null` restores the build's own settings. Values are checked like the
 * build's own (http(s), one trailing "/" dropped).
 */
export function overrideBuildSettings(values: Partial<BuildSettings> | null): void {
  built ??= resolveBuildSettings();
  const next: BuildSettings = { ...built };
  if (values) layer(next, values, "overrideBuildSettings");
  current = Object.freeze(next);
}
