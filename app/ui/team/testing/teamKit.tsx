// Test kit of the team screens: a store standing for one window on the Node
// platform (temporary data folder, dialogs answered from a queue), seeded
// with a company, and views rendered against it.
import { act, render, type RenderResult } from "@testing-library/react";
import type { ReactElement } from "react";

import { installPlatform } from "../../../platform";
import type { NodePlatform } from "../../../platform/node";
import { makeKit, seed, type Kit, type RecordingHooks } from "../../../store/testing/storeKit";
import type { CompanyData } from "../../../store/model";
import type { StoreApi, StoreEnvInput } from "../../../store/storeTypes";
import { TestWindow } from "../../shell/testing/testWindow";

export interface TeamKit {
  kit: Kit;
  store: StoreApi;
  hooks: RecordingHooks;
  platform: NodePlatform;
  /** Renders the view in this window (rerender keeps the window). */
  show(view: ReactElement): RenderResult;
  data(): CompanyData;
  /** Queues the answers of the next dialogs (ask: boolean; open/save: a path or null). */
  answer(...answers: Array<boolean | string | null>): void;
  /** The texts of the dialogs shown, by kind. */
  dialogs(kind?: "ask" | "message" | "open" | "save"): string[];
  /** An absolute path in the test's own folder (picked in dialogs). */
  path(name: string): string;
  dispose(): Promise<void>;
}

export async function teamKit(data: Partial<CompanyData> = {}, env: Partial<StoreEnvInput> = {}): Promise<TeamKit> {
  const kit = await makeKit();
  const { store, hooks, platform } = kit.window(env);
  installPlatform(platform);
  seed(store, data);
  return {
    kit,
    store,
    hooks,
    platform,
    show: (view) => render(view, { wrapper: ({ children }) => <TestWindow store={store}>{children}</TestWindow> }),
    data: () => store.getState().data,
    answer: (...answers) => platform.host.dialogAnswers.push(...answers),
    dialogs: (kind) =>
      platform.host.dialogCalls
        .filter((c) => kind === undefined || c.kind === kind)
        .map((c) => ("text" in c ? c.text : (c.defaultPath ?? ""))),
    path: (name) => `${kit.root}/${name}`,
    dispose: () => kit.dispose(),
  };
}

/** Runs a change of the store as the application would (outside a view's event), letting views re-render. */
export function inStore(change: () => void): void {
  act(change);
}

/** Lets pending promises (dialog answers, file reads) settle inside act. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
  }
}
