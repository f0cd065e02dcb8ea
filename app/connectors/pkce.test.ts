import { createHash } from "node:crypto";
import { expect, it } from "vitest";

import { base64URL, codeChallenge, newCodeVerifier, randomBase64URL } from "./pkce";

it("encodes base64url without padding", () => {
  expect(base64URL(new Uint8Array([0xfb, 0xff, 0xfe]))).toBe("-__-");
  expect(base64URL(new Uint8Array([1]))).toBe("AQ");
  expect(base64URL(new Uint8Array([]))).toBe("");
});

it("makes fresh verifiers and states of the right length", async () => {
  const v = newCodeVerifier();
  expect(v).toMatch(/^[A-Za-z0-9_-]{43}$/);
  expect(newCodeVerifier()).not.toBe(v);
  expect(randomBase64URL(16)).toMatch(/^[A-Za-z0-9_-]{22}$/);
  const expected = createHash("sha256").update(v).digest("base64url");
  expect(await codeChallenge(v)).toBe(expected);
});
