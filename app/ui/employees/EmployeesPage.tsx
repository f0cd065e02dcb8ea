// The page "Employees": the whole team on the left with who is working, on
// which model and with how many unread messages; the selected employee's
// detail or the employee editor on the right; hiring and bulk changes.
import { useState } from "react";

import type { EmployeeRecord, EmployeeStatus } from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";
import { EmployeeAvatar, MenuButton, SvgIcon, useMenu, useWindowStore, useWindowStoreApi } from "../shell";
import { ChangeModelDialog } from "./ChangeModelDialog";
import { EmployeeDetail } from "./EmployeeDetail";
import { EmployeeEditor } from "./EmployeeEditor";
import { mainModelLabel } from "../controls/labels";
import { confirmBox, platformOf } from "../shell/window";
import "./employees.css";

type EditorState = { mode: "closed" } | { mode: "hire"; session: number } | { mode: "edit"; base: EmployeeRecord; session: number };

export const CLEAR_ALL_CHATS_QUESTION = "Clear chat history for all employees? Skills, memory, tasks, and the activity log are kept.";

/** Every employee, terminated ones too, stored with the status; one updateEmployee each. */
export function setStatusOfAll(store: StoreApi, status: EmployeeStatus): void {
  for (const { id } of store.getState().data.employees.slice()) {
    const current = store.getState().data.employees.find((e) => e.id === id);
    if (current) store.getState().updateEmployee({ ...current, status });
  }
}

let sessions = 0;

export function EmployeesPage() {
  const store = useWindowStoreApi();
  const employees = useWindowStore((s) => s.data.employees);
  const selectedId = useWindowStore((s) => s.selectedEmployeeID);
  const busy = useWindowStore((s) => s.busy);
  const activeModel = useWindowStore((s) => s.activeModel);
  const unread = useWindowStore((s) => s.unread);

  const [editor, setEditor] = useState<EditorState>({ mode: "closed" });
  const menu = useMenu();
  const { open: menuOpen, setOpen: setMenuOpen } = menu;
  const [changeModel, setChangeModel] = useState(false);

  const selected = selectedId ? employees.find((e) => e.id === selectedId) : undefined;

  const hire = () => setEditor((ed) => (ed.mode === "hire" ? ed : { mode: "hire", session: ++sessions }));
  const closeEditor = () => setEditor({ mode: "closed" });

  const bulk = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };
  const clearAllChats = async () => {
    if (await confirmBox(platformOf(store), CLEAR_ALL_CHATS_QUESTION)) store.getState().clearAllConversations();
  };

  let pane;
  if (editor.mode !== "closed") {
    pane = (
      <EmployeeEditor
        key={editor.session}
        base={editor.mode === "edit" ? editor.base : null}
        onClose={closeEditor}
        onSaved={(id) => {
          store.getState().setSelectedEmployee(id);
          closeEditor();
        }}
      />
    );
  } else if (selected) {
    pane = <EmployeeDetail employee={selected} onEdit={() => setEditor({ mode: "edit", base: selected, session: ++sessions })} />;
  } else {
    pane = (
      <div className="empty flex-1">
        {employees.length === 0
          ? "Click Hire to create an AI employee. Pick any LLM per employee — two Claude employees can run different models, like Opus and Sonnet."
          : "Pick someone from the list to chat, review skills, or edit their profile."}
      </div>
    );
  }

  return (
    <div className="emp-layout">
      <div className="emp-list">
        <div className="row emp-list-head">
          <b className="emp-list-title">Team</b>
          <button type="button" title="Bulk actions" className="bare" {...menu.buttonProps}>
            •••
          </button>
          <button type="button" className="primary" onClick={hire}>
            <span className="row gap-5">
              <SvgIcon name="plus" size={12} />
              Hire
            </span>
          </button>
          {menuOpen && (
            <div
              {...menu.menuProps}
              onMouseLeave={() => setMenuOpen(false)}
              className="emp-bulk-menu"
            >
              <MenuButton label="Pause all employees" onClick={bulk(() => setStatusOfAll(store, "paused"))} />
              <MenuButton label="Resume all employees" onClick={bulk(() => setStatusOfAll(store, "active"))} />
              <MenuButton label="Change model for everyone…" onClick={bulk(() => setChangeModel(true))} />
              <MenuButton label="Clear all chats…" danger onClick={bulk(() => void clearAllChats())} />
            </div>
          )}
        </div>
        {employees.length === 0 ? (
          <div className="muted">Nobody hired yet</div>
        ) : (
          employees.map((e) => {
            const model = activeModel[e.id] ?? "";
            const count = unread[e.id] ?? 0;
            return (
              <div
                key={e.id}
                className={`emp-row${e.id === selectedId ? " sel" : ""}`}
                role="button"
                tabIndex={0}
                onClick={() => store.getState().setSelectedEmployee(e.id)}
                onKeyDown={(ev) => {
                  if (ev.key === "Enter" || ev.key === " ") {
                    ev.preventDefault();
                    store.getState().setSelectedEmployee(e.id);
                  }
                }}
                data-employee-row={e.id}
              >
                <EmployeeAvatar e={e} size={36} />
                <div className="grow">
                  <div className="emp-row-name">{e.name}</div>
                  <div className="muted fs-12">
                    {e.title}
                  </div>
                  {model !== "" ? (
                    <span className="chip emp-active-model" data-active-model="">
                      ⚡ using {model}
                    </span>
                  ) : (
                    <span className="modelbadge items-center">
                      <SvgIcon name="cpu" size={10} />
                      {mainModelLabel(e)}
                    </span>
                  )}
                </div>
                {count > 0 && (
                  <span className="pill emp-unread" data-unread="">
                    {count}
                  </span>
                )}
                {busy[e.id] === true && (
                  <span className="muted emp-busy">
                    ⚙️
                  </span>
                )}
              </div>
            );
          })
        )}
      </div>
      <div className="emp-pane">{pane}</div>
      {changeModel && <ChangeModelDialog onClose={() => setChangeModel(false)} />}
    </div>
  );
}
