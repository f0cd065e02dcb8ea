// PKCE (RFC 7636, method S256) and the random texts of an OAuth sign-in. The
// Anthropic and OpenRouter sign-ins and the connectors' sign-in all use these.

/** Base64url without padding (RFC 4648 §5): "+" → "-", "/" → "_", no trailing "=". */
export function base64URL(bytes: Uint8Array): string {
  let binary = "";
  // Chunked so that a large input does not overflow the argument list.
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** base64URL of `n` fresh bytes from the cryptographic random source. */
export function randomBase64URL(n: number): string {
  const bytes = new Uint8Array(n);
  globalThis.crypto.getRandomValues(bytes);
  return base64URL(bytes);
}

/** A new code verifier: 32 random bytes, 43 characters. */
export function newCodeVerifier(): string {
  return randomBase64URL(32);
}

/** The S256 challenge of a verifier: base64URL of the SHA-256 digest of its UTF-8 bytes (43 characters). */
export async function codeChallenge(verifier: string): Promise<string> {
  const digest = await globalThis.crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64URL(new Uint8Array(digest));
}
