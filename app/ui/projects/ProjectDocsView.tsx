// A project's living document, full window: read with its contents, copy,
// edit, or have an employee regenerate it.
import { useMemo, useRef, useState } from "react";

import { useDialogFocus } from "../shell/dialogFocus";
import { PROVIDER_CATALOGUE, providerInfo } from "../../providers/catalogue";
import { readmeTemplate, type ModelProvider, type ProjectRecord } from "../../store/model";
import { storeEnvOf } from "../../store/companyStore";
import { parseMarkdown } from "../controls/markdown";
import { MarkdownBlockView } from "../controls/MarkdownView";
import { useWindowStore, useWindowStoreApi } from "../shell/window";

export interface ProjectDocsViewProps {
  project: ProjectRecord;
  onClose: () => void;
}

export function ProjectDocsView({ project: given, onClose }: ProjectDocsViewProps) {
  const store = useWindowStoreApi();
  const stored = useWindowStore((s) => s.data.projects.find((p) => p.id === given.id));
  const anyActive = useWindowStore((s) => s.data.employees.some((e) => e.status === "active"));
  const project = stored ?? given;
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState("");
  const [generating, setGenerating] = useState(false);
  const [provider, setProvider] = useState<ModelProvider>("anthropic");
  const parsed = useMemo(() => parseMarkdown(project.readme), [project.readme]);
  const docRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<HTMLDivElement>(null);
  // Escape does what the visible Cancel does: out of editing first, then out of the view.
  useDialogFocus(viewRef, () => (editing ? setEditing(false) : onClose()));
  // Looked up inside the document only: heading ids are readable words that other views may use too.
  const scrollTo = (id: string) => docRef.current?.querySelector(`[id="${id}"]`)?.scrollIntoView({ behavior: "smooth" });

  const generate = async () => {
    setGenerating(true);
    try {
      await storeEnvOf(store).hooks.regenerateProjectReadme(store, project.id, null, provider, providerInfo(provider).defaultModel);
    } catch {
      // the document stays as it was
    } finally {
      setGenerating(false);
    }
  };
  const edit = () => {
    setDraft(project.readme !== "" ? project.readme : readmeTemplate(project.name, project.goal, project.code));
    setEditing(true);
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(project.readme);
    } catch {
      // nothing to tell: the owner sees nothing was copied
    }
  };
  const save = () => {
    store.getState().setProjectReadme(project.id, draft);
    setEditing(false);
  };

  return (
    <div
      ref={viewRef}
      role="dialog"
      aria-modal="true"
      aria-label={`${project.name} — Project Documentation`}
      className="project-docs"
    >
      <div className="chat-head items-center">
        <b className="grow">📄 {project.name} — Project Documentation</b>
        {!editing ? (
          <>
            <select aria-label="Provider" className="project-docs-provider" value={provider} onChange={(e) => setProvider(e.target.value as ModelProvider)}>
              {PROVIDER_CATALOGUE.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.displayName}
                </option>
              ))}
            </select>
            <button type="button" className="primary" disabled={generating || !anyActive} onClick={() => void generate()}>
              {generating ? "Generating…" : "✨ Generate with AI"}
            </button>
            <button type="button" onClick={edit}>
              Edit
            </button>
            <button type="button" onClick={() => void copy()}>
              Copy
            </button>
          </>
        ) : (
          <>
            <button type="button" className="primary" onClick={save}>
              Save
            </button>
            <button type="button" onClick={() => setEditing(false)}>
              Cancel
            </button>
          </>
        )}
        <button type="button" onClick={onClose}>
          ✕ Close
        </button>
      </div>

      {editing ? (
        <textarea
          aria-label="Document"
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          className="project-docs-source mono"
        />
      ) : project.readme === "" ? (
        <div className="empty">No documentation yet. Generate it with AI from the work done, or Edit to write it yourself.</div>
      ) : (
        <div className="project-docs-body">
          <nav className="project-docs-toc">
            <div className="muted project-docs-toc-title">
              CONTENTS
            </div>
            {parsed.toc.length === 0 ? (
              <div className="muted">No sections</div>
            ) : (
              parsed.toc.map((entry) => (
                <div
                  key={entry.id}
                  role="link"
                  tabIndex={0}
                  onClick={() => scrollTo(entry.id)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") scrollTo(entry.id);
                  }}
                  className={entry.level === 1 ? "project-docs-toc-entry chapter" : "project-docs-toc-entry"}
                  style={{ paddingLeft: `${(entry.level - 1) * 12}px` }}
                >
                  {entry.text}
                </div>
              ))
            )}
          </nav>
          <div className="project-docs-page">
            <div ref={docRef} className="project-docs-text">
              {parsed.blocks.map((b, i) => (
                <MarkdownBlockView key={i} block={b} />
              ))}
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
