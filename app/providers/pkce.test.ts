import { createHash } from "node:crypto";

import { base64URL, codeChallenge, newCodeVerifier, randomBase64URL } from "./pkce";

describe("base64URL", () => {
  it.each([
    ["no bytes", [], ""],
    ["one byte, two padding characters dropped", [1], "AQ"],
    ["two bytes, one padding character dropped", [1, 2], "AQI"],
    ["+ and / of the standard alphabet replaced", [0xfb, 0xff, 0xfe], "-__-"],
  ])("%s", (_name, bytes, expected) => {
    expect(base64URL(new Uint8Array(bytes))).toBe(expected);
  });

  it("encodes inputs larger than one chunk like Node's own base64url", () => {
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 7919) & 0xff);
    expect(base64URL(bytes)).toBe(Buffer.from(bytes).toString("base64url"));
  });
});

describe("code verifier and challenge", () => {
  it("derives the challenge of the RFC 7636 example", async () => {
    const bytes = [
      116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214, 191, 240,
      91, 88, 5, 88, 83, 132, 141, 121,
    ];
    const verifier = base64URL(new Uint8Array(bytes));
    expect(verifier).toBe("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    expect(await codeChallenge(verifier)).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });

  it("makes fresh 43-character verifiers whose challenge is the SHA-256 of their UTF-8 bytes", async () => {
    const v = newCodeVerifier();
    expect(v).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(newCodeVerifier()).not.toBe(v);
    expect(await codeChallenge(v)).toBe(createHash("sha256").update(v).digest("base64url"));
    expect(await codeChallenge("é")).toBe(createHash("sha256").update("é", "utf8").digest("base64url"));
    expect(randomBase64URL(16)).toMatch(/^[A-Za-z0-9_-]{22}$/);
  });
});
