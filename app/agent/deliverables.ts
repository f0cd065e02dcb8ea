// Names of the review copies of a task's deliverables.
import { isPlainSegment } from "./workspacePaths";

/** The last segment of a path split at "/" or "\" (may be empty). */
export function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/**
 * The name a copy gets in the reviewer's review folder: the attachment's name,
 * else the last segment of its path, else "file". Only a plain file name is
 * accepted, so a stored name cannot place the copy outside that folder.
 */
export function reviewCopyName(attachment: { name?: string | null; path: string }): string {
  for (const candidate of [attachment.name ?? "", attachment.path]) {
    const name = lastSegment(candidate);
    if (isPlainSegment(name)) return name;
  }
  return "file";
}
