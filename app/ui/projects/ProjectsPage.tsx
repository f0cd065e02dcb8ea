// Projects: create, follow progress, open their tasks, pause, edit, files,
// documentation, delete.
import { useId, useState } from "react";

import type { ProjectRecord } from "../../store/model";
import { SvgIcon } from "../shell/SvgIcon";
import { ProjectDocsView } from "./ProjectDocsView";
import { ProjectEditor } from "./ProjectEditor";
import { ProjectFilesDialog } from "./ProjectFilesDialog";
import { deleteProject, newProjectRecord, projectProgress, togglePaused } from "./projects";
import { confirmBox, nowOf, platformOf, useWindowStore, useWindowStoreApi } from "../shell/window";
import "../controls/work.css";
import "./projects.css";

export interface ProjectsPageProps {
  openTasks: (projectFilter: string) => void;
}

type OpenView = { kind: "docs" | "edit" | "files"; projectId: string } | null;

export function ProjectsPage({ openTasks }: ProjectsPageProps) {
  const store = useWindowStoreApi();
  const projects = useWindowStore((s) => s.data.projects);
  const [name, setName] = useState("");
  const [goal, setGoal] = useState("");
  const [open, setOpen] = useState<OpenView>(null);
  // Ids of its own: document headings in another view may take any readable id.
  const fid = useId();

  const add = () => {
    if (name.trim() === "") return;
    store.getState().addProject(newProjectRecord(name, goal, nowOf(store)));
    setName("");
    setGoal("");
  };
  const remove = async (p: ProjectRecord) => {
    if (!(await confirmBox(platformOf(store), `Delete project “${p.name}”? Its tasks are kept (unassigned from the project).`))) return;
    deleteProject(store, p.id);
  };

  const openProject = open ? projects.find((p) => p.id === open.projectId) : undefined;

  return (
    <div className="page">
      <h2>Projects</h2>
      <div className="section">
        <div className="row project-new">
          <div className="field project-new-field flex-1">
            <label htmlFor={`${fid}-name`}>New project</label>
            <input id={`${fid}-name`} placeholder="e.g. Website Redesign" value={name} onChange={(e) => setName(e.target.value)} />
          </div>
          <div className="field project-new-field project-new-goal">
            <label htmlFor={`${fid}-goal`}>Goal</label>
            <input id={`${fid}-goal`} placeholder="What does success look like?" value={goal} onChange={(e) => setGoal(e.target.value)} />
          </div>
          <button type="button" className="primary" disabled={name.trim() === ""} onClick={add}>
            <span className="row gap-5">
              <SvgIcon name="plus" size={13} />
              Add
            </span>
          </button>
        </div>
      </div>

      {projects.length === 0 && <div className="muted">No projects yet.</div>}
      {projects.map((p) => (
        <ProjectCard
          key={p.id}
          project={p}
          onOpenTasks={() => openTasks(p.id)}
          onDocs={() => setOpen({ kind: "docs", projectId: p.id })}
          onFiles={() => setOpen({ kind: "files", projectId: p.id })}
          onEdit={() => setOpen({ kind: "edit", projectId: p.id })}
          onTogglePause={() => togglePaused(store, p.id)}
          onDelete={() => void remove(p)}
        />
      ))}

      {open && openProject && open.kind === "docs" && <ProjectDocsView project={openProject} onClose={() => setOpen(null)} />}
      {open && openProject && open.kind === "edit" && <ProjectEditor project={openProject} onClose={() => setOpen(null)} />}
      {open && openProject && open.kind === "files" && <ProjectFilesDialog project={openProject} onClose={() => setOpen(null)} />}
    </div>
  );
}

interface ProjectCardProps {
  project: ProjectRecord;
  onOpenTasks: () => void;
  onDocs: () => void;
  onFiles: () => void;
  onEdit: () => void;
  onTogglePause: () => void;
  onDelete: () => void;
}

function ProjectCard({ project: p, onOpenTasks, onDocs, onFiles, onEdit, onTogglePause, onDelete }: ProjectCardProps) {
  const allTasks = useWindowStore((s) => s.data.tasks);
  const progress = projectProgress(p.id, allTasks);
  return (
    <div className={p.paused ? "section project-card paused" : "section project-card"} data-project-id={p.id}>
      <div className="row gap-8 project-card-head">
        <button type="button" className="work-plain bare project-title" onClick={onOpenTasks}>
          <SvgIcon name={p.paused ? "pause" : "projects"} size={16} />
          <b>{p.name}</b>
          <span className="badge mono project-code">{p.code}</span>
          <SvgIcon name="chevronRight" size={13} />
        </button>
        {p.paused && (
          <span className="chip project-paused-chip">PAUSED</span>
        )}
        <span className="flex-1" />
        <span className="muted fs-12">
          {progress.done}/{progress.tasks.length} tasks done
        </span>
        <button type="button" onClick={onDocs}>
          <span className="row gap-5">
            <SvgIcon name="doc" size={13} />
            Documentation
          </span>
        </button>
        <button type="button" disabled={progress.files.length === 0} onClick={onFiles}>
          <span className="row gap-5">
            <SvgIcon name="paperclip" size={13} />
            Files ({progress.files.length})
          </span>
        </button>
        <button type="button" onClick={onTogglePause}>
          {p.paused ? "Resume work" : "Pause work"}
        </button>
        <button type="button" aria-label="Edit project" title="Edit project" onClick={onEdit}>
          <SvgIcon name="edit" size={13} />
        </button>
        <button type="button" className="danger" aria-label="Delete project" title="Delete project" onClick={onDelete}>
          <SvgIcon name="trash" size={13} />
        </button>
      </div>
      {p.goal !== "" && (
        <div className="muted mt-6">
          {p.goal}
        </div>
      )}
      {progress.tasks.length > 0 && (
        <div className="project-progress">
          <div
            role="progressbar"
            aria-label={p.name}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(progress.share * 100)}
            aria-valuetext={`${progress.done}/${progress.tasks.length} tasks done`}
            className="project-progress-bar"
            style={{ width: `${progress.share * 100}%` }}
          />
        </div>
      )}
    </div>
  );
}
