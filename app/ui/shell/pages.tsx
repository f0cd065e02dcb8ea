// The page views the shell shows, one per PageKey (see pageTable.tsx for which
// navigation each receives). Each real view takes the props type named for it
// in ./pageKeys.
export { DashboardPage } from "../work/DashboardPage";

export { SearchPage } from "../work/SearchPage";

export { InboxPage } from "../work/InboxPage";

export { EmployeesPage } from "../team/EmployeesPage";

export { TaskBoardPage } from "../work/TaskBoardPage";

export { ProjectsPage } from "../work/ProjectsPage";

export { OrgChartPage } from "../work/OrgChartPage";

export { SkillLibraryPage } from "../team/SkillLibraryPage";

export { ConnectorsPage } from "../team/ConnectorsPage";

export { ActivityPage } from "../work/ActivityPage";

export { SettingsPage } from "../team/SettingsPage";
