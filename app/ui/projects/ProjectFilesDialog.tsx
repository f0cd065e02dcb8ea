import { taskKeyOf, type ProjectRecord } from "../../store/model";
import { SvgIcon } from "../shell/SvgIcon";
import { Dialog } from "../controls/Dialog";
import { projectProgress } from "./projects";
import { useWindowStore } from "../shell/window";

export interface ProjectFilesDialogProps {
  project: ProjectRecord;
  onClose: () => void;
}

/** Every attachment of the project's tasks, in task order. */
export function ProjectFilesDialog({ project, onClose }: ProjectFilesDialogProps) {
  const allTasks = useWindowStore((s) => s.data.tasks);
  const projects = useWindowStore((s) => s.data.projects);
  const { files } = projectProgress(project.id, allTasks);
  return (
    <Dialog title={`Files in “${project.name}”`} onClose={onClose}>
      {files.length === 0 ? (
        <div className="muted">No files attached to this project's tasks yet.</div>
      ) : (
        files.map(({ task, file }) => (
          <div key={`${task.id}/${file.id}`} className="row project-file">
            <SvgIcon name={file.isOutput ? "doc" : "paperclip"} size={14} />
            <div className="project-file-text">
              <div className="break-anywhere">{file.name}</div>
              <div className="muted fs-11">
                {taskKeyOf(task, projects)} · {file.isOutput ? "output by" : "added by"} {file.addedBy}
              </div>
            </div>
          </div>
        ))
      )}
    </Dialog>
  );
}
