// The window's views for the soak in Node: the sidebar, the save and approval
// bars and one page, in jsdom, on the company store the work runs on (the
// shell itself would start the store afresh). What the views keep per task
// or per turn shows in the heap beside the store's.
import { act } from "react";
import { createRoot } from "react-dom/client";

import type { PageKey, PageNavigation } from "../../app/ui/shell/pageKeys";
import { pageTable } from "../../app/ui/shell/pageTable";
import { ApprovalBar } from "../../app/ui/shell/ApprovalBar";
import { SaveProblemBanner } from "../../app/ui/shell/SaveProblemBanner";
import { Sidebar } from "../../app/ui/shell/Sidebar";
import { FixedListViewport } from "../../app/ui/shell/windowedList";
import { WindowStoreProvider } from "../../app/ui/shell/window";
import type { StoreApi } from "../../app/store/storeTypes";

export interface SoakWindow {
  show(page: PageKey): Promise<void>;
  elements(): number;
  close(): Promise<void>;
}

export async function openWindow(store: StoreApi): Promise<SoakWindow> {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  const element = document.createElement("div");
  document.body.append(element);
  const root = createRoot(element);
  const nav: PageNavigation = {
    openEmployee: (id) => store.getState().setSelectedEmployee(id),
    openTask: (id) => store.getState().setSelectedTask(id),
    openTasks: (filter) => store.getState().setTaskProjectFilter(filter),
  };
  const render = (page: PageKey) =>
    root.render(
      <WindowStoreProvider store={store}>
        <FixedListViewport rect={{ width: 1280, height: 800 }}>
          <div className="app">
            <Sidebar page={page} onSelect={() => undefined} />
            <main className="content">
              <SaveProblemBanner />
              <ApprovalBar />
              <div className="content-page">{pageTable[page](nav)}</div>
            </main>
          </div>
        </FixedListViewport>
      </WindowStoreProvider>,
    );
  const show = async (page: PageKey) => {
    await act(async () => render(page));
  };
  await show("dashboard");
  return {
    show,
    elements: () => document.getElementsByTagName("*").length,
    async close() {
      await act(async () => root.unmount());
      element.remove();
    },
  };
}
