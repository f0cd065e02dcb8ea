// The sidebar: company switcher, navigation with badges, and the month's figures.
import { monthKeyOf } from "../../store/factories";
import { storeEnvOf } from "../../store/companyStore";
import { CompanySwitcher, type AskText } from "./CompanySwitcher";
import { pageIcons, pageLabels, type PageKey } from "./pageKeys";
import { activeEmployeeCount, activeEmployeesText, monthSpend, spendText } from "./sidebarFigures";
import { SvgIcon } from "./SvgIcon";
import { useWindowStore, useWindowStoreApi } from "./window";

const WORK_PAGES: PageKey[] = ["dashboard", "search", "inbox", "employees", "tasks", "projects", "orgchart"];
const INTELLIGENCE_PAGES: PageKey[] = ["skills", "connectors", "activity"];

function NavItem({ page, current, badge, onSelect }: { page: PageKey; current: PageKey; badge: number; onSelect: (p: PageKey) => void }) {
  const active = page === current;
  return (
    <button
      type="button"
      className={active ? "navitem active" : "navitem"}
      aria-current={active ? "page" : undefined}
      data-page={page}
      onClick={() => onSelect(page)}
    >
      <SvgIcon name={pageIcons[page]} />
      <span className="lbl">{pageLabels[page]}</span>
      {badge > 0 && <span className="pill">{badge}</span>}
    </button>
  );
}

function Footer() {
  const store = useWindowStoreApi();
  const employees = useWindowStore((s) => s.data.employees);
  const month = monthKeyOf(storeEnvOf(store).now());
  return (
    <div className="side-foot">
      <SvgIcon name="building" size={18} className="fi" />
      <div className="side-foot-figures">
        <div className="fs-12">{activeEmployeesText(activeEmployeeCount(employees))}</div>
        <div className="muted fs-11">
          {spendText(monthSpend(employees, month))}
        </div>
      </div>
    </div>
  );
}

export interface SidebarProps {
  page: PageKey;
  onSelect: (page: PageKey) => void;
  askText?: AskText;
}

export function Sidebar({ page, onSelect, askText }: SidebarProps) {
  const companyName = useWindowStore((s) => s.data.settings.companyName);
  const inbox = useWindowStore((s) => s.inboxCount());
  const unread = useWindowStore((s) => s.totalUnread());
  const badges: Partial<Record<PageKey, number>> = { inbox, employees: unread };
  const item = (p: PageKey) => <NavItem key={p} page={p} current={page} badge={badges[p] ?? 0} onSelect={onSelect} />;

  return (
    <aside className="sidebar">
      <div className="side-scroll">
        <CompanySwitcher askText={askText} />
        <div className="side-header">{companyName}</div>
        {WORK_PAGES.map(item)}
        <div className="side-header">Intelligence</div>
        {INTELLIGENCE_PAGES.map(item)}
        <div className="side-spacer" />
        {item("settings")}
      </div>
      <Footer />
    </aside>
  );
}
