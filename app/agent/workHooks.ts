// The agent's work entry points in the company store's hooks: task starts,
// reviews, mention answers, the project README refresh and starter skills. The
// turn itself and Stop are in turnHooks.
import type { StoreHooks } from "../store/hooks";
import { answerChatMention, answerCommentMention } from "./mentionAnswers";
import { regenerateProjectReadme } from "./projectReadme";
import { runReview } from "./runReview";
import { runTask } from "./runTask";
import { createStarterSkills } from "./starterSkills";

export type WorkHookName =
  | "runTask"
  | "runReview"
  | "answerCommentMention"
  | "answerChatMention"
  | "regenerateProjectReadme"
  | "createStarterSkills";

export const workHooks: Pick<StoreHooks, WorkHookName> = {
  runTask,
  runReview,
  answerCommentMention,
  answerChatMention,
  regenerateProjectReadme,
  createStarterSkills,
};
