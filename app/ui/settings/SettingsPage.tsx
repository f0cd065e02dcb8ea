// The page "Settings": the company's settings in one scrolling page of
// sections, and the clearing of bulk data. Every control writes its setting
// at once, except the company-wide instructions, which have their own Save.
import { useState } from "react";

import { localeTimeText } from "../../store/localeText";
import { reviewModeLabels, type CompanySettings, type ReviewMode, type ThemeMode } from "../../store/model";
import { useWindowStore, useWindowStoreApi } from "../shell";
import { Check, Field } from "../controls/controls";
import { NtfySection, TelegramSection } from "./NotificationSections";
import { ProviderBlock, textSetting } from "./ProviderPanels";
import { confirmBox, nowOf, platformOf } from "../shell/window";
import "./settings.css";

export const CLEAR_CHATS_QUESTION = "Delete every employee's chat history? Skills, memory, and tasks are kept.";
export const CLEAR_ACTIVITY_QUESTION = "Delete the entire activity log?";

const themeOptions: Array<[ThemeMode, string]> = [
  ["system", "Follow system"],
  ["light", "Light"],
  ["dark", "Dark"],
];

const reviewModes: ReviewMode[] = ["off", "manager", "reviewer"];

const reviewExplanations: Record<ReviewMode, string> = {
  off: "When an agent finishes a task it goes straight to Done or to your Review column.",
  manager: "An agent's manager checks the work: approve → Done, or send it back with feedback. Employees who report directly to you skip agent review.",
  reviewer: "The chosen reviewer checks every finished task: approve → Done, or send it back with feedback. The reviewer's own work goes to their manager.",
};

/** A stored number, or the default when the file holds something else. */
function storedNumber(v: unknown, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

export function SettingsPage() {
  const store = useWindowStoreApi();
  const settings = useWindowStore((s) => s.data.settings);
  const employees = useWindowStore((s) => s.data.employees);
  const activityEmpty = useWindowStore((s) => s.data.activity.length === 0);
  const update = (partial: Partial<CompanySettings>) => store.getState().updateSettings(partial);

  const storedInstructions = textSetting(settings, "companyInstructions");
  const [instructions, setInstructions] = useState(storedInstructions);
  const [appliedAt, setAppliedAt] = useState<Date | null>(null);
  const [showCredentials, setShowCredentials] = useState(false);

  const reviewMode: ReviewMode = reviewModes.includes(settings.reviewMode) ? settings.reviewMode : "off";
  const iterations = storedNumber(settings.maxAgentIterations, 12);
  const rounds = storedNumber(settings.maxReviewRounds, 2);
  const reviewer = employees.some((e) => e.id === settings.reviewerID) ? (settings.reviewerID as string) : "";

  const saveInstructions = () => {
    update({ companyInstructions: instructions });
    setAppliedAt(nowOf(store));
  };
  const clearChats = async () => {
    if (await confirmBox(platformOf(store), CLEAR_CHATS_QUESTION)) store.getState().clearAllConversations();
  };
  const clearActivity = async () => {
    if (await confirmBox(platformOf(store), CLEAR_ACTIVITY_QUESTION)) store.getState().clearActivity();
  };

  return (
    <div className="page">
      <h2>Settings</h2>

      <div className="section" data-section="appearance">
        <h3>Appearance</h3>
        <div className="grid2">
          <Field label="Theme">
            {(id) => (
              <select id={id} value={settings.theme} onChange={(e) => update({ theme: e.target.value as ThemeMode })}>
                {themeOptions.map(([v, label]) => (
                  <option key={v} value={v}>
                    {label}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <Field label="Company name">
            {(id) => <input id={id} value={textSetting(settings, "companyName")} onChange={(e) => update({ companyName: e.target.value })} />}
          </Field>
        </div>
      </div>

      <ProviderBlock />

      <div className="section" data-section="agents">
        <h3>Agents</h3>
        <Field label={`Max tool-call iterations per turn: ${iterations}`}>
          {(id) => (
            <input id={id} type="range" min={2} max={40} step={1} value={iterations} onChange={(e) => update({ maxAgentIterations: Number(e.target.value) })} />
          )}
        </Field>
        <div className="muted">Higher values let agents do longer multi-step work in a single request (more tokens).</div>
      </div>

      <div className="section" data-section="review">
        <h3>Review before done</h3>
        <Field label="Who reviews finished work">
          {(id) => (
            <select id={id} value={reviewMode} onChange={(e) => update({ reviewMode: e.target.value as ReviewMode })}>
              {reviewModes.map((m) => (
                <option key={m} value={m}>
                  {reviewModeLabels[m]}
                </option>
              ))}
            </select>
          )}
        </Field>
        {reviewMode === "reviewer" && (
          <Field label="Reviewer">
            {(id) => (
              <select id={id} value={reviewer} onChange={(e) => update({ reviewerID: e.target.value === "" ? null : e.target.value })}>
                <option value="">Choose…</option>
                {employees.map((e) => (
                  <option key={e.id} value={e.id}>
                    {e.name} — {e.title}
                  </option>
                ))}
              </select>
            )}
          </Field>
        )}
        {reviewMode !== "off" && (
          <>
            <Field label={`Send back at most ${rounds} ${rounds === 1 ? "time" : "times"}, then ask me`}>
              {(id) => <input id={id} type="range" min={1} max={5} step={1} value={rounds} onChange={(e) => update({ maxReviewRounds: Number(e.target.value) })} />}
            </Field>
            <Check label="Also review subtasks" checked={settings.reviewSubtasks === true} onChange={(on) => update({ reviewSubtasks: on })} className="mb-10" />
          </>
        )}
        <div className="muted">{reviewExplanations[reviewMode]}</div>
      </div>

      <div className="section" data-section="instructions">
        <h3>Company-wide instructions</h3>
        <textarea
          className="settings-instructions"
          value={instructions}
          placeholder="Standing orders every employee follows (tone, working style, spending rules)…"
          onChange={(e) => setInstructions(e.target.value)}
        />
        <div className="row mt-8">
          <span className="muted flex-1">
            Applied to every employee (current and future) on their next message or task.
            {appliedAt && ` ✓ Applied ${localeTimeText(appliedAt)}`}
          </span>
          {instructions === storedInstructions ? (
            <button type="button" className="primary" disabled>
              Saved
            </button>
          ) : (
            <button type="button" className="primary" onClick={saveInstructions}>
              Save &amp; apply to all
            </button>
          )}
        </div>
      </div>

      <TelegramSection />
      <NtfySection />

      <div className="section" data-section="services">
        <div className="row mb-12">
          <h3 className="m-0 flex-1">External services (GitHub, AWS, …)</h3>
          <button type="button" onClick={() => setShowCredentials((v) => !v)} aria-pressed={showCredentials}>
            {showCredentials ? "Hide" : "Show"}
          </button>
        </div>
        {/* The lines are secrets: hidden like a password field until the owner asks to see them. */}
        <textarea
          className={showCredentials ? "mono settings-credentials" : "mono settings-credentials concealed"}
          spellCheck={false}
          autoComplete="off"
          value={textSetting(settings, "serviceCredentials")}
          placeholder={"GITHUB_TOKEN=ghp_…\nAWS_ACCESS_KEY_ID=…\nAWS_SECRET_ACCESS_KEY=…"}
          onChange={(e) => update({ serviceCredentials: e.target.value })}
          data-setting="serviceCredentials"
        />
        <div className="muted mt-6">
          One KEY=VALUE per line. Passed to agent shell commands, so an employee with Terminal access can use your existing accounts via their CLIs (gh,
          aws, git). Ormex never creates accounts. Scope tokens to the minimum needed.
        </div>
      </div>

      <div className="section" data-section="data">
        <h3>Data</h3>
        <div className="row mb-8">
          <button type="button" className="danger" onClick={() => void clearChats()}>
            Clear all chats…
          </button>
          <button type="button" className="danger" disabled={activityEmpty} onClick={() => void clearActivity()}>
            Delete all activity…
          </button>
        </div>
        <div className="muted">Clearing these keeps the app snappy. Neither affects employees, skills, tasks, or projects.</div>
      </div>

      <div className="muted fs-12">
        Ormex for Windows &amp; Linux · Data stored locally in the OS app-data folder / Ormex / ormex-data.json
      </div>
    </div>
  );
}
