// Which view each page shows and which navigation it receives.
import type { ReactElement } from "react";

import type { PageKey, PageNavigation } from "./pageKeys";
import {
  ActivityPage,
  ConnectorsPage,
  DashboardPage,
  EmployeesPage,
  InboxPage,
  OrgChartPage,
  ProjectsPage,
  SearchPage,
  SettingsPage,
  SkillLibraryPage,
  TaskBoardPage,
} from "./pages";

export const pageTable: Record<PageKey, (nav: PageNavigation) => ReactElement> = {
  dashboard: (nav) => <DashboardPage openEmployee={nav.openEmployee} />,
  search: (nav) => <SearchPage openTask={nav.openTask} openEmployee={nav.openEmployee} />,
  inbox: (nav) => <InboxPage openTask={nav.openTask} openEmployee={nav.openEmployee} />,
  employees: () => <EmployeesPage />,
  tasks: (nav) => <TaskBoardPage openEmployee={nav.openEmployee} />,
  projects: (nav) => <ProjectsPage openTasks={nav.openTasks} />,
  orgchart: (nav) => <OrgChartPage openEmployee={nav.openEmployee} />,
  skills: () => <SkillLibraryPage />,
  connectors: () => <ConnectorsPage />,
  activity: () => <ActivityPage />,
  settings: () => <SettingsPage />,
};
