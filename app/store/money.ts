// The program's one money format: US dollars with exactly two decimals, ties
// rounding up on the decimal text, so that every screen and notice shows the
// same amount for the same spend (1.005 is "1.01" everywhere).

/** Rounds half away from zero at the given decimals, on the decimal text rather than the binary value (1.005 → 1.01). */
export function roundHalfUp(n: number, decimals: number): number {
  if (!Number.isFinite(n)) return 0;
  const sign = n < 0 ? -1 : 1;
  const shifted = Number(`${Math.abs(n)}e${decimals}`);
  return sign * Number(`${Math.round(shifted)}e-${decimals}`);
}

/** Two decimals, ties rounding up: 1.005 → "1.01"; anything but a finite number is "0.00". */
export function money(n: number): string {
  return roundHalfUp(n, 2).toFixed(2);
}

/** The amount with its dollar sign: "$1.01". */
export function dollars(n: number): string {
  return `$${money(n)}`;
}
