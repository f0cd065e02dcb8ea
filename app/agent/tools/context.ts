// What every tool handler gets: the store the turn acts on, the call and its
// checked arguments, the caller as read for this call, and the turn's options.
import type { ToolCall } from "../../providers/types";
import type { CompanyData, EmployeeRecord } from "../../store/model";
import type { StoreApi, CompanyStoreState } from "../../store/storeTypes";
import type { ToolArgs } from "../toolArgs";
import { isStillCompany } from "../../store/binding";

export interface DispatchOptions {
  /** The task the turn works on or reviews. */
  taskId?: string | null;
  /** The task the turn reviews. */
  reviewingTaskId?: string | null;
  /** Review rounds of the reviewed task when the review turn began (default: its current rounds). */
  reviewRound?: number | null;
  /** The company the turn began in (default: the one shown now). */
  companyId?: string;
}

export interface ToolContext {
  store: StoreApi;
  call: ToolCall;
  args: ToolArgs;
  caller: EmployeeRecord;
  depth: number;
  options: DispatchOptions;
  companyId: string;
}

export function state(ctx: ToolContext): CompanyStoreState {
  return ctx.store.getState();
}

export function data(ctx: ToolContext): CompanyData {
  return ctx.store.getState().data;
}

/** Whether the window still shows the company the turn began in. */
export function stillBound(ctx: ToolContext): boolean {
  return isStillCompany(ctx.store, ctx.companyId);
}

export type ToolHandler = (ctx: ToolContext) => Promise<string> | string;

export const STOPPED_TEXT = "Stopped by the Ormex.";
export const SWITCHED_TEXT = "Stopped: the window now shows another company.";
