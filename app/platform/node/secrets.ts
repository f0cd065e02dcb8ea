// The secrets service for Node: AES-256-GCM under a key kept in a file of the
// temporary root (the host keeps its key in the Secret Service). The protected
// text has the host's form, so either side recognises it.
import { createCipheriv, createDecipheriv, randomBytes } from "node:crypto";
import * as fs from "node:fs";

import { isProtectedText, PROTECTED_PREFIX, REVEAL_FAILURE } from "../constants";
import type { SecretsService } from "../types";

const NONCE_BYTES = 12;
const TAG_BYTES = 16;
// Binds every ciphertext to its purpose; the host uses the same.
const AAD = Buffer.from("ormex-secret-v1");

export function loadOrCreateKey(keyFile: string): Buffer {
  try {
    const key = fs.readFileSync(keyFile);
    if (key.length === 32) return key;
    throw new Error(`The key file ${keyFile} is damaged.`);
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== "ENOENT") throw err;
  }
  const key = randomBytes(32);
  fs.writeFileSync(keyFile, key, { mode: 0o600, flag: "wx" });
  return key;
}

export function protectWith(key: Buffer, value: string): string {
  const nonce = randomBytes(NONCE_BYTES);
  const cipher = createCipheriv("aes-256-gcm", key, nonce);
  cipher.setAAD(AAD);
  const body = Buffer.concat([cipher.update(value, "utf8"), cipher.final()]);
  return PROTECTED_PREFIX + Buffer.concat([nonce, body, cipher.getAuthTag()]).toString("base64");
}

export function revealWith(key: Buffer, text: string): string {
  if (!isProtectedText(text)) throw new Error(REVEAL_FAILURE);
  const raw = Buffer.from(text.slice(PROTECTED_PREFIX.length), "base64");
  if (raw.length < NONCE_BYTES + TAG_BYTES) throw new Error(REVEAL_FAILURE);
  try {
    const decipher = createDecipheriv("aes-256-gcm", key, raw.subarray(0, NONCE_BYTES));
    decipher.setAAD(AAD);
    decipher.setAuthTag(raw.subarray(raw.length - TAG_BYTES));
    return Buffer.concat([decipher.update(raw.subarray(NONCE_BYTES, raw.length - TAG_BYTES)), decipher.final()]).toString("utf8");
  } catch {
    throw new Error(REVEAL_FAILURE);
  }
}

export function createNodeSecrets(key: () => Buffer, guard: (service: string) => void): SecretsService {
  return {
    async protect(value: string) {
      guard("secrets.protect");
      return protectWith(key(), value);
    },
    async reveal(text: string) {
      guard("secrets.reveal");
      return revealWith(key(), text);
    },
    async remove() {
      // The value lives only in the text that holds it: nothing else to forget.
      guard("secrets.remove");
    },
    isProtected: isProtectedText,
  };
}
