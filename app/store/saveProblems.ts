// What the owner reads while the company's changes cannot be written. A save
// that fails is retried on its own; the notice stands until a write of the
// same kind succeeds, so the owner hears of it once and knows when it is over.

/** The two kinds of file a window writes. */
export type SaveSource = "data" | "registry";

/** How often a failed save is tried again while nothing newer comes to write. */
export const SAVE_RETRY_MS = 5_000;

function reasonOf(err: unknown): string {
  const text = err instanceof Error ? err.message : String(err);
  return text.trim() === "" ? "no reason given" : text.trim();
}

/** A data file could not be written: why, and what the owner can do. */
export function dataSaveProblem(step: "protect" | "write", err: unknown): string {
  const why =
    step === "protect"
      ? `its saved keys and tokens couldn't be locked for storage on this computer (${reasonOf(err)}). ` +
        "Check that Ormex's configuration folder can be written and that its key file there is intact."
      : `its data file couldn't be written (${reasonOf(err)}). Free some disk space or make Ormex's data folder writable.`;
  return (
    `Ormex can't save this company's changes: ${why} ` +
    "Ormex keeps trying and the last saved file is left as it is; changes made since then are lost if this window closes before a save succeeds."
  );
}

/** The registry could not be written. */
export function registrySaveProblem(err: unknown): string {
  return (
    `Ormex can't save its list of companies (${reasonOf(err)}). Free some disk space or make Ormex's data folder writable. ` +
    "Ormex keeps trying; until then new, renamed or removed companies are known to this window only."
  );
}

/** The standing notice of a window: one text per source, the data file's shown first. */
export class SaveAlerts {
  private readonly texts: Record<SaveSource, string | null> = { data: null, registry: null };

  constructor(private readonly show: (text: string | null) => void) {}

  set(source: SaveSource, text: string | null): void {
    if (this.texts[source] === text) return;
    // A later failure of the same kind keeps the first notice: the owner is told once.
    if (text !== null && this.texts[source] !== null) return;
    this.texts[source] = text;
    this.show(this.current());
  }

  current(): string | null {
    return this.texts.data ?? this.texts.registry;
  }
}
