// The project's living document, rewritten by one background model call from
// the project's finished and open tasks. Failures leave the document as it
// was; of two refreshes of one project the one that finishes last wins.
import type { ModelChoice } from "../store/hooks";
import type { CompanyData, EmployeeRecord, ModelProvider } from "../store/model";
import type { StoreApi } from "../store/storeTypes";
import { pickMediumTier } from "./modelTiers";
import { callModelOnce } from "./oneShotCall";
import { README_SYSTEM_PROMPT, buildReadmeUserMessage, stripReadmeFences } from "./readmeRequest";
import { findEmployee, isStillCompany, taskKeyOf } from "./storeAccess";

/** Who writes the document: the given employee, else the first active one. */
export function readmeWriter(data: CompanyData, employeeId?: string | null): EmployeeRecord | undefined {
  return findEmployee(data, employeeId) ?? data.employees.find((e) => e.status === "active");
}

/** The model: the one asked for, else the writer's medium tier when it routes, else its main model. */
export function readmeModel(writer: EmployeeRecord, provider?: ModelProvider | null, model?: string | null): ModelChoice {
  if (provider && model) return { provider, model };
  if (writer.routingEnabled) return pickMediumTier(writer);
  return { provider: writer.provider, model: writer.modelID };
}

/** Rewrites the project's document; never fails. */
export async function regenerateProjectReadme(
  store: StoreApi,
  projectId: string,
  employeeId?: string | null,
  provider?: ModelProvider | null,
  model?: string | null,
): Promise<void> {
  try {
    const start = store.getState();
    const data = start.data;
    const project = data.projects.find((p) => p.id === projectId);
    if (!project) return;
    const writer = readmeWriter(data, employeeId);
    if (!writer) return;
    const companyId = start.companyId;
    const user = buildReadmeUserMessage({
      project,
      tasks: data.tasks.filter((t) => t.projectID === project.id),
      keyOf: (t) => taskKeyOf(t, data.projects),
      assigneeNameOf: (t) => findEmployee(data, t.assigneeID)?.name ?? null,
    });
    const reply = await callModelOnce(store, {
      companyId,
      employeeId: writer.id,
      model: readmeModel(writer, provider, model),
      system: README_SYSTEM_PROMPT,
      user,
    });
    if (!reply || !isStillCompany(store, companyId)) return;
    const text = stripReadmeFences(reply.text);
    if (text !== "") store.getState().setProjectReadme(project.id, text);
  } catch {
    // Background work: the document stays as it was.
  }
}
