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
  ActivityPageProps,
  ConnectorsPageProps,
  DashboardPageProps,
  EmployeesPageProps,
  InboxPageProps,
  OrgChartPageProps,
  ProjectsPageProps,
  SearchPageProps,
  SettingsPageProps,
  SkillLibraryPageProps,
  TaskBoardPageProps,
} from "./pageKeys";

function Placeholder({ title }: { title: string }) {
  return (
    <div className="page" data-placeholder-page="">
      <h2>{title}</h2>
    </div>
  );
}

export function DashboardPage(_: DashboardPageProps) {
  return <Placeholder title="Dashboard" />;
}

export function SearchPage(_: SearchPageProps) {
  return <Placeholder title="Search" />;
}

export function InboxPage(_: InboxPageProps) {
  return <Placeholder title="Inbox" />;
}

export function EmployeesPage(_: EmployeesPageProps) {
  return <Placeholder title="Employees" />;
}

export function TaskBoardPage(_: TaskBoardPageProps) {
  return <Placeholder title="Tasks" />;
}

export function ProjectsPage(_: ProjectsPageProps) {
  return <Placeholder title="Projects" />;
}

export function OrgChartPage(_: OrgChartPageProps) {
  return <Placeholder title="Org Chart" />;
}

export function SkillLibraryPage(_: SkillLibraryPageProps) {
  return <Placeholder title="Skills" />;
}

export function ConnectorsPage(_: ConnectorsPageProps) {
  return <Placeholder title="Connectors" />;
}

export function ActivityPage(_: ActivityPageProps) {
  return <Placeholder title="Activity" />;
}

export function SettingsPage(_: SettingsPageProps) {
  return <Placeholder title="Settings" />;
}
