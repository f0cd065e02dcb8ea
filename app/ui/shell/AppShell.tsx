// The root view of every window: starts the window's store, asks once for a
// newer version, listens for deep links, keeps the colour theme in step with
// the company's setting, and lays out the sidebar beside the current page.
import { useEffect, useMemo, useState, type ReactElement } from "react";

import { ApprovalBar } from "./ApprovalBar";
import type { AskText } from "./CompanySwitcher";
import { subscribeDeepLinks, type OpenRouterSignIn } from "./deepLinks";
import { pageLabels, type PageKey, type PageNavigation } from "./pageKeys";
import { pageTable } from "./pageTable";
import { SaveProblemBanner } from "./SaveProblemBanner";
import { Sidebar } from "./Sidebar";
import { applyTheme } from "./theme";
import { UpdateBanner } from "./UpdateBanner";
import { checkForUpdate, type UpdateInfo } from "./updateCheck";
import { useWindowPlatform, useWindowStore, useWindowStoreApi } from "./window";

const COMPANY_SHOWN_MARK = "ormex:company-shown";

export interface AppShellProps {
  /** Test seams: the text prompt, the OpenRouter sign-in, page views. The application passes none. */
  askText?: AskText;
  signIn?: OpenRouterSignIn;
  pages?: Partial<Record<PageKey, (nav: PageNavigation) => ReactElement>>;
}

export function AppShell({ askText, signIn, pages }: AppShellProps = {}) {
  const store = useWindowStoreApi();
  const platform = useWindowPlatform();
  const ready = useWindowStore((s) => s.ready);
  const theme = useWindowStore((s) => s.data.settings.theme);
  const companyId = useWindowStore((s) => s.companyId);

  const [page, setPage] = useState<PageKey>("dashboard");
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);

  // Once per window, in this order: the store, the update check, deep links.
  useEffect(() => {
    let alive = true;
    void store
      .getState()
      .init()
      .catch(() => undefined);
    void checkForUpdate(platform).then((info) => {
      if (alive) setUpdate(info);
    });
    const stop = subscribeDeepLinks({ platform, store, signIn });
    return () => {
      alive = false;
      stop();
    };
  }, [store, platform, signIn]);

  useEffect(() => applyTheme(theme), [theme]);

  // The moment the window first shows its company, on the page's clock: the
  // end of a launch as the benchmarks time it.
  useEffect(() => {
    if (ready) performance.mark(COMPANY_SHOWN_MARK);
  }, [ready]);

  const nav = useMemo<PageNavigation>(
    () => ({
      openEmployee(employeeId) {
        store.getState().setSelectedEmployee(employeeId);
        setPage("employees");
      },
      openTask(taskId) {
        store.getState().setSelectedTask(taskId);
        setPage("tasks");
      },
      openTasks(projectFilter) {
        store.getState().setTaskProjectFilter(projectFilter);
        setPage("tasks");
      },
    }),
    [store],
  );

  if (!ready) return <div className="empty">Loading…</div>;

  return (
    <div className="app">
      <Sidebar page={page} onSelect={setPage} askText={askText} />
      <main className="content">
        {/* The pages' own titles are level-2 headings; a screen reader's outline starts at the page's name. */}
        <h1 className="visually-hidden">{pageLabels[page]}</h1>
        <SaveProblemBanner />
        <ApprovalBar />
        {update && !dismissed && <UpdateBanner info={update} onDismiss={() => setDismissed(true)} />}
        {/* A company switched in place starts its page afresh. */}
        <div className="content-page" key={companyId}>
          {(pages?.[page] ?? pageTable[page])(nav)}
        </div>
      </main>
    </div>
  );
}
