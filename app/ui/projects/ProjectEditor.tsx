import { useId, useState } from "react";

import type { ProjectRecord } from "../../store/model";
import { Dialog } from "../controls/Dialog";
import { cleanPrefix, editedProject } from "./projects";
import { useWindowStoreApi } from "../shell/window";

export interface ProjectEditorProps {
  project: ProjectRecord;
  onClose: () => void;
}

export function ProjectEditor({ project, onClose }: ProjectEditorProps) {
  const store = useWindowStoreApi();
  const [name, setName] = useState(project.name);
  const [prefix, setPrefix] = useState(project.code);
  const [goal, setGoal] = useState(project.goal);
  const id = useId();
  const save = () => {
    const current = store.getState().data.projects.find((p) => p.id === project.id);
    if (current) store.getState().updateProject(editedProject(current, name, prefix, goal));
    onClose();
  };
  return (
    <Dialog title="Edit project" onClose={onClose}>
      <div className="field">
        <label htmlFor={`${id}-name`}>Name</label>
        <input id={`${id}-name`} value={name} onChange={(e) => setName(e.target.value)} />
      </div>
      <div className="field">
        <label htmlFor={`${id}-code`}>Task key prefix (e.g. WEB → WEB-12)</label>
        <input id={`${id}-code`} value={prefix} onChange={(e) => setPrefix(cleanPrefix(e.target.value))} />
      </div>
      <div className="field">
        <label htmlFor={`${id}-goal`}>Goal</label>
        <textarea id={`${id}-goal`} rows={3} value={goal} onChange={(e) => setGoal(e.target.value)} />
      </div>
      <div className="row gap-8">
        <button type="button" className="primary" onClick={save}>
          Save
        </button>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Dialog>
  );
}
