// The page views the shell shows, one per PageKey (see pageTable.tsx for which
// navigation each receives).
//
// Until a screen is built its page is a placeholder that shows only the page's
// title. To put a real page in, replace its placeholder below by a re-export of
// the real view, keeping the name, for example
//
//   export { DashboardPage } from "../work/DashboardPage";
//
// The real view takes the props type named here (from ./pageKeys). Nothing
// else in the shell needs to change.
import type {
  ConnectorsPageProps,
  EmployeesPageProps,
  SettingsPageProps,
  SkillLibraryPageProps,
} from "./pageKeys";

function Placeholder({ title }: { title: string }) {
  return (
    <div className="page" data-placeholder-page="">
      <h2>{title}</h2>
    </div>
  );
}

export { DashboardPage } from "../work/DashboardPage";

export { SearchPage } from "../work/SearchPage";

export { InboxPage } from "../work/InboxPage";

export function EmployeesPage(_: EmployeesPageProps) {
  return <Placeholder title="Employees" />;
}

export { TaskBoardPage } from "../work/TaskBoardPage";

export { ProjectsPage } from "../work/ProjectsPage";

export { OrgChartPage } from "../work/OrgChartPage";

export function SkillLibraryPage(_: SkillLibraryPageProps) {
  return <Placeholder title="Skills" />;
}

export function ConnectorsPage(_: ConnectorsPageProps) {
  return <Placeholder title="Connectors" />;
}

export { ActivityPage } from "../work/ActivityPage";

export function SettingsPage(_: SettingsPageProps) {
  return <Placeholder title="Settings" />;
}
