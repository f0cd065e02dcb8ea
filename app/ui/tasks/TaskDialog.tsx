// The one dialog that creates a task, edits a task or creates a subtask.
import { useId, useState } from "react";

import { taskKeyOf, type TaskRecord } from "../../store/model";
import { Layer } from "../controls/Dialog";
import "./taskBoard.css";
import { AssigneeField, PriorityField, ProjectField } from "./fields";
import { nowOf, useWindowStore, useWindowStoreApi } from "../shell/window";
import { canSaveTask, initialTaskFields, saveTaskDialog, type TaskDialogFields } from "./taskDialogFields";

export interface TaskDialogProps {
  onClose: () => void;
  defaultProject?: string | null;
  /** Edit this task. */
  editTask?: TaskRecord | null;
  /** Create a subtask of this task. */
  parentTask?: TaskRecord | null;
}

export function TaskDialog({ onClose, defaultProject = null, editTask = null, parentTask = null }: TaskDialogProps) {
  const store = useWindowStoreApi();
  const projects = useWindowStore((s) => s.data.projects);
  const [fields, setFields] = useState<TaskDialogFields>(() => initialTaskFields({ editTask, parentTask, defaultProject }));
  const titleId = useId();
  const set = (patch: Partial<TaskDialogFields>) => setFields((f) => ({ ...f, ...patch }));

  const heading = editTask ? "Edit task" : parentTask ? `New subtask of ${taskKeyOf(parentTask, projects)}` : "New task";
  const save = () => {
    if (saveTaskDialog(store, { editTask, parentTask, defaultProject }, fields, nowOf(store))) onClose();
  };

  return (
    <Layer onClose={onClose} layer={30} backdrop="rgba(0,0,0,.4)" labelledBy={titleId} boxClassName="task-dialog-box">
      <h3 id={titleId}>{heading}</h3>
      <div className="field">
        <label htmlFor={`${titleId}-title`}>Title</label>
        <input
          id={`${titleId}-title`}
          autoFocus
          value={fields.title}
          onChange={(e) => set({ title: e.target.value })}
        />
      </div>
      <div className="field">
        <label htmlFor={`${titleId}-desc`}>Description</label>
        <textarea id={`${titleId}-desc`} rows={5} value={fields.description} onChange={(e) => set({ description: e.target.value })} />
      </div>
      <div className="grid2">
        <PriorityField id={`${titleId}-prio`} label="Priority" value={fields.priority} onChange={(priority) => set({ priority })} />
        <ProjectField id={`${titleId}-project`} label="Project" value={fields.project || null} onChange={(p) => set({ project: p ?? "" })} />
      </div>
      <AssigneeField
        id={`${titleId}-assignee`}
        label={`Assignee ${fields.assignee !== "" ? "(starts work automatically)" : ""}`}
        value={fields.assignee || null}
        onChange={(a) => set({ assignee: a ?? "" })}
      />
      <div className="row gap-8">
        <button type="button" className="primary" disabled={!canSaveTask(fields)} onClick={save}>
          {editTask ? "Save" : "Create"}
        </button>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Layer>
  );
}

export interface NewTaskDialogProps {
  onClose: () => void;
  defaultProject: string | null;
}

/** The task dialog creating a top-level task. */
export function NewTaskDialog({ onClose, defaultProject }: NewTaskDialogProps) {
  return <TaskDialog onClose={onClose} defaultProject={defaultProject} />;
}
