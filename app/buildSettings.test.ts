import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { buildSettings, DEFAULT_BUILD_SETTINGS, ENV_NAMES, overrideBuildSettings, resolveBuildSettings } from "./buildSettings";

describe("build settings", () => {
  afterEach(() => overrideBuildSettings(null));

  const hostFile = fileURLToPath(new URL("../host/manifest/build_settings.json", import.meta.url));

  it.skipIf(!existsSync(hostFile))("default to the same values as the host's build settings file", () => {
    const file = hostFile;
    expect(DEFAULT_BUILD_SETTINGS).toEqual(JSON.parse(readFileSync(file, "utf8")));
  });

  it("default to https addresses without a trailing slash", () => {
    for (const [key, value] of Object.entries(resolveBuildSettings({}))) {
      if (key !== "anthropicOAuthClientId") expect(value).toMatch(/^https:\/\/[^/]+(\/.*[^/])?$/);
    }
  });

  it("take a settings file's text, then single variables over it", () => {
    const settings = resolveBuildSettings({
      VITE_ORMEX_BUILD_SETTINGS: JSON.stringify({ openaiApiURL: "http://127.0.0.1:7000/openai", ntfyURL: "http://127.0.0.1:7000/ntfy" }),
      [ENV_NAMES.ntfyURL]: "http://127.0.0.1:7001/",
      [ENV_NAMES.anthropicOAuthClientId]: "client-e2e",
    });
    expect(settings).toEqual({
      ...DEFAULT_BUILD_SETTINGS,
      openaiApiURL: "http://127.0.0.1:7000/openai",
      ntfyURL: "http://127.0.0.1:7001",
      anthropicOAuthClientId: "client-e2e",
    });
  });

  it.each([
    [{ VITE_ORMEX_BUILD_SETTINGS: "{not json" }, /VITE_ORMEX_BUILD_SETTINGS is not JSON/],
    [{ VITE_ORMEX_BUILD_SETTINGS: "[1]" }, /must hold a JSON object/],
    [{ VITE_ORMEX_BUILD_SETTINGS: '{"xaiApiURL": 5}' }, /xaiApiURL .* non-empty text/],
    [{ VITE_ORMEX_OPENAI_API_URL: "ftp://example.com" }, /openaiApiURL .* http\(s\) address/],
    [{ VITE_ORMEX_OPENAI_API_URL: "api.openai.com" }, /openaiApiURL .* http\(s\) address/],
  ])("refuse a wrong build setting %j loudly", (env, message) => {
    expect(() => resolveBuildSettings(env)).toThrow(message);
  });

  it("can be overridden by a test and restored", () => {
    const own = buildSettings().telegramApiURL;
    overrideBuildSettings({ telegramApiURL: "http://127.0.0.1:5/tg/" });
    expect(buildSettings().telegramApiURL).toBe("http://127.0.0.1:5/tg");
    expect(Object.isFrozen(buildSettings())).toBe(true);
    overrideBuildSettings(null);
    expect(buildSettings().telegramApiURL).toBe(own);
  });
});
