// Copies a task's deliverables into the reviewer's workspace, under
// review-files/<TaskKey>/. Each deliverable is read only from inside the
// workspace of the employee who registered it (see deliverables.ts), and no
// step of the way, on either side, may be a symbolic link, since the file
// service follows links.
import type { Platform } from "../platform/types";
import type { CompanyData, EmployeeRecord, TaskAttachment } from "../store/model";
import { reviewCopyName } from "./deliverables";
import { employeeByName } from "./storeAccess";
import { WORKSPACES_FOLDER, isPlainSegment, joinWorkspace, normaliseWorkspacePath, workspaceRoot } from "./workspacePaths";

export const REVIEW_FOLDER = "review-files";

const APP_DATA = { baseDir: "appData" } as const;

/**
 * The employee in whose workspace a deliverable lies: the one who registered
 * it (by name, as stored in `addedBy`), else the task's assignee when that
 * name matches nobody any more (a renamed employee).
 */
export function deliverableOwner(
  data: Pick<CompanyData, "employees">,
  attachment: Pick<TaskAttachment, "addedBy">,
  assignee: EmployeeRecord | undefined,
): EmployeeRecord | undefined {
  return employeeByName(data as CompanyData, attachment.addedBy) ?? assignee;
}

/**
 * The data-folder-relative path of a deliverable inside its owner's
 * workspace, or null when it must not be read: an absolute path, a drive
 * letter, ".." climbing above the workspace, or a path naming no file.
 */
export function deliverableSource(companyId: string, ownerId: string, path: string): string | null {
  const norm = normaliseWorkspacePath(path);
  if (!norm.ok || norm.segments.length === 0) return null;
  return joinWorkspace(workspaceRoot(companyId, ownerId), norm.segments);
}

/** True when some existing step below the workspaces folder on the way to `rel` is a symbolic link. */
async function throughLink(platform: Platform, rel: string): Promise<boolean> {
  const prefix = `${WORKSPACES_FOLDER}/`;
  if (!rel.startsWith(prefix)) return true;
  let parent = WORKSPACES_FOLDER;
  for (const name of rel.slice(prefix.length).split("/")) {
    let entries;
    try {
      entries = await platform.fs.readDir(parent, APP_DATA);
    } catch {
      return false; // nothing further exists, so nothing further can be a link
    }
    const entry = entries.find((e) => e.name === name);
    if (!entry) return false;
    if (entry.isSymlink) return true;
    parent = `${parent}/${name}`;
  }
  return false;
}

export interface CopyRequest {
  platform: Platform;
  companyId: string;
  data: Pick<CompanyData, "employees">;
  reviewerId: string;
  assignee: EmployeeRecord | undefined;
  taskKey: string;
  deliverables: readonly TaskAttachment[];
}

/**
 * Copies what can be copied and returns the reviewer-relative paths of the
 * copies ("review-files/<key>/<name>"), in attachment order. A deliverable
 * that cannot be read or copied is left out without a word; when the review
 * folder cannot be made, nothing is copied.
 */
export async function copyDeliverables(req: CopyRequest): Promise<string[]> {
  const { platform, companyId, taskKey } = req;
  if (!isPlainSegment(taskKey) || !isPlainSegment(req.reviewerId)) return [];
  const target = `${workspaceRoot(companyId, req.reviewerId)}/${REVIEW_FOLDER}/${taskKey}`;
  try {
    if (await throughLink(platform, target)) return [];
    await platform.fs.mkdir(target, { ...APP_DATA, recursive: true });
  } catch {
    return [];
  }
  const copies: string[] = [];
  for (const attachment of req.deliverables) {
    try {
      const owner = deliverableOwner(req.data, attachment, req.assignee);
      if (!owner || !isPlainSegment(owner.id)) continue;
      const source = deliverableSource(companyId, owner.id, attachment.path);
      if (!source || (await throughLink(platform, source))) continue;
      const name = reviewCopyName(attachment);
      const dest = `${target}/${name}`;
      if (await throughLink(platform, dest)) continue;
      await platform.fs.copyFile(source, dest, { fromPathBaseDir: "appData", toPathBaseDir: "appData" });
      copies.push(`${REVIEW_FOLDER}/${taskKey}/${name}`);
    } catch {
      // A missing or unreadable deliverable is simply not offered to the reviewer.
    }
  }
  return copies;
}
