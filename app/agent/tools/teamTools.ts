// list_employees, create_employee and message_employee.
import { providerInfo } from "../../providers/catalogue";
import { storeEnvOf } from "../../store/companyStore";
import { employeeDefaults, modelProviders, newID, type EmployeeRecord, type ModelProvider } from "../../store/model";
import { employeeByName } from "../storeAccess";
import { runAgentTurn } from "../turn";
import { data, state, type ToolContext } from "./context";

/** message_employee refuses a further hop at this depth. */
export const MAX_MESSAGE_DEPTH = 2;

const RESERVED_NAMES = ["boss", "ormex", "you"];

export function listEmployees(ctx: ToolContext): string {
  return data(ctx)
    .employees.map((e) => {
      const line = `- ${e.name} — ${e.title}, ${e.department} [${e.status}] (${e.provider}/${e.modelID})`;
      return e.id === ctx.caller.id ? `${line} (you)` : line;
    })
    .join("\n");
}

export function createEmployee(ctx: ToolContext): string {
  const { args, caller } = ctx;
  const name = args.text("name").trim();
  if (name === "") return "Name is required.";
  if (RESERVED_NAMES.includes(name.toLowerCase())) return `"${name}" is reserved.`;
  if (employeeByName(data(ctx), name)) return `An employee named "${name}" already exists.`;
  const asked = args.text("provider");
  const provider: ModelProvider = (modelProviders as readonly string[]).includes(asked) ? (asked as ModelProvider) : caller.provider;
  const model = args.text("model");
  const modelID =
    model !== "" ? model : provider === caller.provider ? caller.modelID : (providerInfo(provider)?.defaultModel ?? "");
  const title = args.text("title") || "Generalist";
  const env = storeEnvOf(ctx.store);
  const hire: EmployeeRecord = {
    id: newID(),
    name,
    title,
    department: args.text("department") || caller.department,
    emoji: employeeDefaults.emoji,
    colorHex: employeeDefaults.colorHex,
    managerID: caller.id,
    provider,
    modelID,
    persona: args.text("persona"),
    status: "active",
    allowShell: false,
    allowFiles: caller.allowFiles,
    learningEnabled: true,
    monthlyBudget: 0,
    monthlySpend: {},
    monthlyTokens: {},
    memoryNotes: [],
    createdAt: env.now().toISOString(),
  };
  state(ctx).addEmployee(hire);
  // In the background: the turn goes on while the starter skills are made.
  void Promise.resolve()
    .then(() => env.hooks.createStarterSkills(ctx.store, hire.id))
    .catch(() => undefined);
  return `Hired ${name} as ${title} (${provider}/${modelID}). Delegate with create_task/assign_task using assign_to "${name}".`;
}

export async function messageEmployee(ctx: ToolContext): Promise<string> {
  const name = ctx.args.text("name");
  const s = state(ctx);
  const mate = employeeByName(s.data, name);
  if (!mate) return `No employee named "${name}".`;
  if (mate.id === ctx.caller.id) return "That's you.";
  if (mate.status !== "active") return `${mate.name} is ${mate.status}.`;
  if (ctx.depth >= MAX_MESSAGE_DEPTH) {
    return `Message chain too deep — leave an add_task_comment for ${mate.name} instead.`;
  }
  if (s.busy[mate.id]) return `${mate.name} is busy — use add_task_comment on the relevant task instead.`;
  const text =
    `Direct message from your teammate ${ctx.caller.name} (${ctx.caller.title}): ${ctx.args.text("message")}` +
    "\n\nAnswer them directly.";
  const outcome = await runAgentTurn(ctx.store, mate.id, text, { depth: ctx.depth + 1 });
  const reply = outcome.reply ?? "";
  return reply !== "" ? `${mate.name} replies: ${reply}` : `${mate.name} received it but didn't reply.`;
}
