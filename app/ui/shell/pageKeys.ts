// The window's pages in sidebar order, with their labels and icons, and the
// navigation the shell hands to them.
import type { IconName } from "./icons";

export const pageKeys = [
  "dashboard",
  "search",
  "inbox",
  "employees",
  "tasks",
  "projects",
  "orgchart",
  "skills",
  "connectors",
  "activity",
  "settings",
] as const;

export type PageKey = (typeof pageKeys)[number];

export const pageLabels: Record<PageKey, string> = {
  dashboard: "Dashboard",
  search: "Search",
  inbox: "Inbox",
  employees: "Employees",
  tasks: "Tasks",
  projects: "Projects",
  orgchart: "Org Chart",
  skills: "Skills",
  connectors: "Connectors",
  activity: "Activity",
  settings: "Settings",
};

// The page key is "orgchart" while its icon is "orgChart".
export const pageIcons: Record<PageKey, IconName> = {
  dashboard: "dashboard",
  search: "search",
  inbox: "inbox",
  employees: "employees",
  tasks: "tasks",
  projects: "projects",
  orgchart: "orgChart",
  skills: "skills",
  connectors: "plug",
  activity: "activity",
  settings: "settings",
};

/** How one page leads to another: each sets the store's selection or filter, then shows the target page. */
export interface PageNavigation {
  /** Selects the employee and shows the Employees page. */
  openEmployee(employeeId: string): void;
  /** Selects the task and shows the task board. */
  openTask(taskId: string): void;
  /** Sets the task board's project filter ("all", "none" or a project id) and shows the task board. */
  openTasks(projectFilter: string): void;
}

export type DashboardPageProps = Pick<PageNavigation, "openEmployee">;
export type SearchPageProps = Pick<PageNavigation, "openTask" | "openEmployee">;
export type InboxPageProps = Pick<PageNavigation, "openTask" | "openEmployee">;
export type EmployeesPageProps = Record<string, never>;
export type TaskBoardPageProps = Pick<PageNavigation, "openEmployee">;
export type ProjectsPageProps = Pick<PageNavigation, "openTasks">;
export type OrgChartPageProps = Pick<PageNavigation, "openEmployee">;
export type SkillLibraryPageProps = Record<string, never>;
export type ConnectorsPageProps = Record<string, never>;
export type ActivityPageProps = Record<string, never>;
export type SettingsPageProps = Record<string, never>;
