/** The class attribute of an element from its fixed class and its optional ones; undefined when none is on. */
export function cx(...names: Array<string | false | null | undefined>): string | undefined {
  return names.filter(Boolean).join(" ") || undefined;
}
