import { defaultSettings, type CompanyData, type ConnectorRecord } from "./model";
import { maskSecrets, SECRET_MASK, secretValuesOf } from "./secretMask";

function company(settings: Partial<CompanyData["settings"]>, connectors: Partial<ConnectorRecord>[] = []) {
  return { settings: { ...defaultSettings(), ...settings }, connectors: connectors as ConnectorRecord[] };
}

describe("secretValuesOf", () => {
  it("collects keys, the bot token, credential values and connector secrets, trimmed, longest first", () => {
    const values = secretValuesOf(
      company(
        {
          anthropicKey: "  sk-ant-123456  ",
          openrouterKey: "sk-or-abcdef",
          telegramBotToken: "12345:bot-token",
          serviceCredentials: 'GITHUB_TOKEN="ghp_secretvalue"\n# COMMENTED=notsecret1\nPORT=8080\nAWS_SECRET = wJalrXUtnFEMI',
          companyName: "Visible Company Name",
        },
        [{ oauthClientSecret: "client-secret-1", auth: { accessToken: "access-token-1", refreshToken: "refresh-token-1" } as never }],
      ),
    );
    expect(values).toEqual(
      expect.arrayContaining(["sk-ant-123456", "sk-or-abcdef", "12345:bot-token", "ghp_secretvalue", "wJalrXUtnFEMI", "client-secret-1", "access-token-1", "refresh-token-1"]),
    );
    expect(values).not.toContain("8080"); // too short to tell from ordinary text
    expect(values).not.toContain("notsecret1");
    expect(values).not.toContain("Visible Company Name");
    expect([...values].sort((a, b) => b.length - a.length)).toEqual(values);
  });
});

it("takes every header and environment value of a connector, and the token of a Bearer header alone too", () => {
  const values = secretValuesOf(
    company({}, [{ headers: { Authorization: "Bearer hdr-token-123", "X-Team": "blue-team" }, env: { API_KEY: "env-key-456", PORT: "8080" } }]),
  );
  expect(values).toEqual(expect.arrayContaining(["Bearer hdr-token-123", "hdr-token-123", "blue-team", "env-key-456"]));
  expect(values).not.toContain("8080");
});

describe("maskSecrets", () => {
  const secrets = secretValuesOf(company({ openaiKey: "sk-proj-abc123", serviceCredentials: "TOKEN=sk-proj-abc123-extended\nPW=hunter22" }));

  it.each([
    ["curl -H 'Authorization: Bearer sk-proj-abc123' x", `curl -H 'Authorization: Bearer ${SECRET_MASK}' x`],
    ["a secret containing another is masked whole: sk-proj-abc123-extended", `a secret containing another is masked whole: ${SECRET_MASK}`],
    ["twice: hunter22 hunter22", `twice: ${SECRET_MASK} ${SECRET_MASK}`],
    ["nothing to hide", "nothing to hide"],
  ])("%s", (text, masked) => {
    expect(maskSecrets(text, secrets)).toBe(masked);
  });
});
