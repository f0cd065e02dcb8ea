// save_skill, mark_skill_used and remember.
import { state, type ToolContext } from "./context";

export function saveSkill(ctx: ToolContext): string {
  const { args } = ctx;
  return state(ctx).upsertSkill(ctx.caller.id, args.text("name"), args.text("summary"), args.text("content"));
}

export function markSkillUsed(ctx: ToolContext): string {
  const name = ctx.args.text("name");
  state(ctx).markSkillUsed(ctx.caller.id, name);
  return `Recorded use of "${name}".`;
}

export function remember(ctx: ToolContext): string {
  state(ctx).addMemory(ctx.caller.id, ctx.args.text("note"));
  return "Noted.";
}
