// Work screens and the helpers other screens share from here.
export { MentionText, type MentionTextProps } from "./MentionText";
export { mentionPieces, mentionAlternatives, type TextPiece } from "./mentionPieces";
export { Dialog, type DialogProps } from "./Dialog";

export { DashboardPage } from "./DashboardPage";
export { StatCard } from "./StatCard";
export { reviewPassRate } from "./dashboardFigures";
export { TaskBoardPage } from "./TaskBoardPage";
export { TaskList } from "./TaskList";
export { TaskRow } from "./TaskRow";
export { KanbanBoard } from "./KanbanBoard";
export { TaskDetail } from "./TaskDetail";
export { TaskDialog, NewTaskDialog } from "./TaskDialog";
export { RecurringTasksDialog } from "./RecurringTasksDialog";
export { ScheduleEditor } from "./ScheduleEditor";
export { ProjectsPage } from "./ProjectsPage";
export { ProjectEditor } from "./ProjectEditor";
export { ProjectFilesDialog } from "./ProjectFilesDialog";
export { ProjectDocsView } from "./ProjectDocsView";
export { parseMarkdown, headingSlug, type MarkdownBlock, type TocEntry } from "./markdown";
export { renderInlineMarkdown } from "./MarkdownView";
export { InboxPage } from "./InboxPage";
export { SearchPage } from "./SearchPage";
export { searchExcerpt } from "./search";
export { OrgChartPage, OrgNode } from "./OrgChartPage";
export { ActivityPage } from "./ActivityPage";
