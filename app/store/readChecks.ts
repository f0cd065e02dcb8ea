// The checks a company's data gets before the store works on it (savable.ts,
// shapes.ts), run on each element of the file's lists as the element is read,
// while the rest of the file is still on its way: at 20,000 tasks they are
// about a tenth of a second that the window no longer waits for once the read
// has ended. What was seen of a list counts only when the value holds that
// very list and every element of it was seen; anything else is checked whole
// afterwards, as before.
import type { JsonElementVisitor } from "../platform/types";
import { isRecord } from "./paths";
import { unsavableReason } from "./savable";
import { repairTask } from "./shapes";

/** What was seen of one list as it was read. */
interface Seen {
  member: string;
  count: number;
  /** The first element's reason it cannot be saved back; nothing more is looked at after one. */
  unsavable: string | null;
  /** For the tasks: what repairTask dropped from them. */
  dropped: string[] | null;
  /** For the tasks: those repairTask may have altered, which no longer hold what the file says of them. */
  repaired: Set<unknown> | null;
}

/** Elements of an array are at depth 3 of the file: the root object, the array, the element. */
const ELEMENT_DEPTH = 3;

export class ReadChecks {
  private readonly seen = new Map<unknown[], Seen>();

  readonly visit: JsonElementVisitor = (member, element, list) => {
    let s = this.seen.get(list);
    if (s === undefined) {
      const tasks = member === "tasks";
      s = { member, count: 0, unsavable: null, dropped: tasks ? [] : null, repaired: tasks ? new Set() : null };
      this.seen.set(list, s);
    }
    s.count++;
    if (s.unsavable !== null) return;
    s.unsavable = unsavableReason(element, ELEMENT_DEPTH);
    if (s.unsavable === null && s.dropped !== null && isRecord(element) && repairTask(element, s.dropped)) s.repaired!.add(element);
  };

  /** What was seen of the member's list, when `root` holds that list and all of it was seen. */
  private whole(root: Record<string, unknown>, member: string): Seen | null {
    const list = root[member];
    if (!Array.isArray(list)) return null;
    const s = this.seen.get(list);
    return s !== undefined && s.member === member && s.count === list.length ? s : null;
  }

  /** unsavableReason of the whole file's value, the lists seen whole not walked again. */
  unsavableReason(root: Record<string, unknown>): string | null {
    for (const member of Object.keys(root)) {
      const s = this.whole(root, member);
      const reason = s !== null ? s.unsavable : unsavableReason(root[member], ELEMENT_DEPTH - 1);
      if (reason !== null) return reason;
    }
    return null;
  }

  /** What repairing the tasks dropped, when each of them was repaired as it was read (coerceShapes's `tasksRepaired`). */
  tasksRepaired(root: Record<string, unknown>): string[] | undefined {
    return this.whole(root, "tasks")?.dropped ?? undefined;
  }

  /** The tasks repairTask may have altered as they were read, when all of `root`'s tasks were seen. */
  tasksAltered(root: Record<string, unknown>): ReadonlySet<unknown> | undefined {
    return this.whole(root, "tasks")?.repaired ?? undefined;
  }
}
