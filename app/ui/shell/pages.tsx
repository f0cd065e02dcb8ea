// The page views the shell shows, one per PageKey (see pageTable.tsx for which
// navigation each receives). Each real view takes the props type named for it
// in ./pageKeys.
export { DashboardPage } from "../dashboard/DashboardPage";

export { SearchPage } from "../search/SearchPage";

export { InboxPage } from "../inbox/InboxPage";

export { EmployeesPage } from "../employees/EmployeesPage";

export { TaskBoardPage } from "../tasks/TaskBoardPage";

export { ProjectsPage } from "../projects/ProjectsPage";

export { OrgChartPage } from "../orgchart/OrgChartPage";

export { SkillLibraryPage } from "../skills/SkillLibraryPage";

export { ConnectorsPage } from "../connectors/ConnectorsPage";

export { ActivityPage } from "../activity/ActivityPage";

export { SettingsPage } from "../settings/SettingsPage";
