// The provider block of the settings page: an API key for every provider,
// account sign-in or API key for Anthropic and OpenAI, the OpenRouter
// sign-in and the local Ollama server. Every field writes its setting at once;
// nothing is tried against the providers ("✓ Connected" means a key is filled in).
import { useEffect, useId, useRef, useState } from "react";

import type { CompanySettings, ProviderAuthMode } from "../../store/model";
import { SvgIcon, useWindowStore, useWindowStoreApi } from "../shell";
import { Field, LinkButton, Segmented, StatusText } from "../controls/controls";
import { links } from "./links";
import { useProviderSignIns } from "./signIns";
import { errorText } from "../../platform/errorText";

/** A setting as text (a hand-edited file may hold anything). */
export function textSetting(settings: CompanySettings, key: string): string {
  const v = settings[key];
  return typeof v === "string" ? v : "";
}

function useSettingText(key: string): [string, (value: string) => void] {
  const store = useWindowStoreApi();
  const value = useWindowStore((s) => textSetting(s.data.settings, key));
  return [value, (v) => store.getState().updateSettings({ [key]: v })];
}

/** "✓ Connected" in green once the setting is filled in (blanks count), else "Not connected". */
export function ConnectionChip({ setting }: { setting: string }) {
  const [value] = useSettingText(setting);
  return value !== "" ? (
    <span className="chip provider-connected">
      ✓ Connected
    </span>
  ) : (
    <span className="chip">Not connected</span>
  );
}

/** A password field in a monospace font bound to a key setting, written untrimmed on every change. */
export function KeyField({ setting, placeholder, id, labelledBy }: { setting: string; placeholder?: string; id?: string; labelledBy?: string }) {
  const [value, write] = useSettingText(setting);
  return (
    <input
      id={id}
      aria-labelledby={labelledBy}
      type="password"
      autoComplete="off"
      spellCheck={false} className="mono"
      value={value}
      placeholder={placeholder}
      onChange={(e) => write(e.target.value)}
      data-setting={setting}
    />
  );
}

export interface APIKeyPanelProps {
  label: string;
  setting: string;
  placeholder?: string;
  url?: string;
  linkText?: string;
  note?: string;
}

export function APIKeyPanel({ label, setting, placeholder, url, linkText, note }: APIKeyPanelProps) {
  const headingId = useId();
  return (
    <div className="section" data-provider-panel={setting}>
      <div className="row mb-10">
        <h3 id={headingId} className="m-0 flex-1">
          {label}
        </h3>
        <ConnectionChip setting={setting} />
        {url && <LinkButton text={linkText ?? "Get API key"} url={url} />}
      </div>
      <KeyField setting={setting} placeholder={placeholder} labelledBy={headingId} />
      {note && (
        <div className="muted mt-6">
          {note}
        </div>
      )}
    </div>
  );
}

export function AuthModeToggle({ mode, onChange }: { mode: ProviderAuthMode; onChange: (mode: ProviderAuthMode) => void }) {
  return (
    <Segmented<ProviderAuthMode>
      value={mode}
      options={[
        ["account", "Account sign-in"],
        ["apikey", "API key"],
      ]}
      onChange={onChange}
    />
  );
}

function useAuthMode(key: "anthropicAuthMode" | "openaiAuthMode"): [ProviderAuthMode, (mode: ProviderAuthMode) => void] {
  const store = useWindowStoreApi();
  const mode = useWindowStore((s) => (s.data.settings[key] === "account" ? "account" : "apikey"));
  return [mode, (m) => store.getState().updateSettings({ [key]: m })];
}

/**
 * The status text of an account panel: fetched when the panel shows account
 * mode and whenever the mode turns to account; "" until it arrives. Answers
 * that come after the panel went, or after a newer fetch began, are dropped.
 */
function useAccountStatus(mode: ProviderAuthMode, fetchStatus: () => Promise<string>) {
  const [status, setStatus] = useState("");
  const round = useRef(0);
  const fetcher = useRef(fetchStatus);
  fetcher.current = fetchStatus;

  const refresh = async () => {
    const mine = ++round.current;
    let text: string;
    try {
      text = await fetcher.current();
    } catch (err) {
      text = `✗ ${errorText(err)}`;
    }
    if (mine === round.current) setStatus(text);
  };

  // Only a change of mode fetches anew; `refresh` reads the latest fetcher through its ref.
  useEffect(() => {
    if (mode !== "account") return;
    setStatus("");
    void refresh();
    return () => {
      round.current++;
    };
  }, [mode]);

  /** Shows a text of the panel's own; a fetch still under way no longer replaces it. */
  const show = (text: string) => {
    round.current++;
    setStatus(text);
  };

  return { status, setStatus: show, refresh };
}

function StatusLine({ status }: { status: string }) {
  return (
    <div className="mt-8" data-status-line="">
      <StatusText text={status === "" ? "Checking…" : status} />
    </div>
  );
}

export function AnthropicPanel() {
  const signIn = useProviderSignIns().anthropic;
  const [mode, setMode] = useAuthMode("anthropicAuthMode");
  const { status, setStatus, refresh } = useAccountStatus(mode, () => signIn.statusDescription());
  const [codeRow, setCodeRow] = useState(false);
  const [code, setCode] = useState("");
  const [completing, setCompleting] = useState(false);

  const begin = async () => {
    try {
      await signIn.beginAuthorization();
      setCodeRow(true);
    } catch {
      // the status line says what is missing
    }
  };
  const complete = async () => {
    setCompleting(true);
    try {
      await signIn.completeAuthorization(code);
      setCode("");
      setCodeRow(false);
      void refresh();
    } catch (err) {
      setStatus(errorText(err));
    } finally {
      setCompleting(false);
    }
  };
  const signOut = async () => {
    try {
      await signIn.signOut();
    } catch {
      // the status below tells
    }
    void refresh();
  };

  return (
    <div className="section" data-provider-panel="anthropic">
      <div className="row mb-10">
        <h3 className="m-0 flex-1">Anthropic (Claude)</h3>
        <AuthModeToggle mode={mode} onChange={setMode} />
      </div>
      {mode === "account" ? (
        <>
          <p className="muted mt-0">
            Sign in with your Anthropic account in the browser — no API key needed. (Note: some Claude subscription logins are restricted by
            Anthropic to Claude Code; if requests get throttled, use an API key.)
          </p>
          <div className="row">
            <LinkButtonLike primary text="Sign in with Anthropic" onClick={() => void begin()} />
            <button type="button" onClick={() => void refresh()}>
              Check sign-in
            </button>
            <button type="button" onClick={() => void signOut()}>
              Sign out
            </button>
          </div>
          {codeRow && (
            <div className="row mt-8">
              <input className="mono"
                value={code}
                spellCheck={false}
                autoComplete="off"
                placeholder="Paste the code shown after authorizing (code#state)"
                onChange={(e) => setCode(e.target.value)}
              />
              <button type="button" className="primary no-shrink" disabled={code.trim() === "" || completing} onClick={() => void complete()}>
                Complete sign-in
              </button>
            </div>
          )}
          <StatusLine status={status} />
        </>
      ) : (
        <>
          <div className="row mb-8">
            <ConnectionChip setting="anthropicKey" />
            <LinkButton text="Get API key" url={links.anthropicKeys()} />
          </div>
          <KeyField setting="anthropicKey" placeholder="sk-ant-…" />
        </>
      )}
    </div>
  );
}

/** A button that looks like a link button (text and chevron) but runs an action. */
function LinkButtonLike({ text, onClick, primary }: { text: string; onClick: () => void; primary?: boolean }) {
  return (
    <button type="button" className={primary ? "primary" : undefined} onClick={onClick}>
      <span className="row gap-4">
        {text} <SvgIcon name="chevronRight" size={11} />
      </span>
    </button>
  );
}

export function OpenAIPanel() {
  const signIn = useProviderSignIns().openai;
  const [mode, setMode] = useAuthMode("openaiAuthMode");
  const { status, refresh } = useAccountStatus(mode, () => signIn.statusDescription());

  return (
    <div className="section" data-provider-panel="openai">
      <div className="row mb-10">
        <h3 className="m-0 flex-1">OpenAI (ChatGPT)</h3>
        <AuthModeToggle mode={mode} onChange={setMode} />
      </div>
      {mode === "account" ? (
        <>
          <p className="muted mt-0">
            Reuses a Codex CLI sign-in. Install Codex (<code>npm i -g @openai/codex</code>) and run <code>codex login</code> to sign in with your
            ChatGPT account.
          </p>
          <div className="row">
            <button type="button" onClick={() => void refresh()}>
              Check sign-in
            </button>
            <LinkButton text="About Codex" url={links.codexProject()} />
          </div>
          <StatusLine status={status} />
        </>
      ) : (
        <>
          <div className="row mb-8">
            <ConnectionChip setting="openaiKey" />
            <LinkButton text="Get API key" url={links.openaiKeys()} />
          </div>
          <KeyField setting="openaiKey" placeholder="sk-…" />
        </>
      )}
    </div>
  );
}

export function OpenRouterPanel() {
  const signIn = useProviderSignIns().openRouter;
  return (
    <div className="section" data-provider-panel="openrouter">
      <div className="row mb-10">
        <h3 className="m-0 flex-1">OpenRouter</h3>
        <ConnectionChip setting="openrouterKey" />
        <LinkButtonLike primary text="Sign in with OpenRouter" onClick={() => void signIn.beginAuthorization().catch(() => undefined)} />
      </div>
      <KeyField setting="openrouterKey" placeholder="Or paste an API key (sk-or-…)" />
      <div className="muted mt-6">
        One click authorizes the app in your browser and a key is issued back automatically. One key gives access to hundreds of models across
        providers.
      </div>
    </div>
  );
}

export function OllamaPanel() {
  const [baseURL, setBaseURL] = useSettingText("ollamaBaseURL");
  return (
    <div className="section" data-provider-panel="ollama">
      <div className="row ollama-panel-head">
        <h3 className="m-0 flex-1">Ollama (local &amp; cloud)</h3>
        <LinkButton text="Get Ollama" url={links.ollamaDownload()} />
      </div>
      <p className="muted mt-0">
        Run models locally for free — no key needed, just install Ollama and pull a model.
      </p>
      <div className="grid2">
        <Field label="Ollama base URL (local)">
          {(id) => <input id={id} value={baseURL} spellCheck={false} onChange={(e) => setBaseURL(e.target.value)} />}
        </Field>
        <Field label="Ollama Cloud key">{(id) => <KeyField id={id} setting="ollamaCloudKey" placeholder="for big cloud models (optional)" />}</Field>
      </div>
    </div>
  );
}

/** The whole block, between the settings page's "Appearance" and "Agents" sections. */
export function ProviderBlock() {
  return (
    <div data-provider-block="">
      <h3 className="provider-block-title">Sign in to LLM providers</h3>
      <p className="muted">
        Connect the models your employees use. Keys are stored locally in the OS app-data folder. Click “Get API key” to sign in and create one in
        your browser, then paste it here.
      </p>
      <AnthropicPanel />
      <OpenAIPanel />
      <APIKeyPanel
        label="Google Gemini"
        setting="geminiKey"
        url={links.geminiKeys()}
        linkText="Get key in AI Studio"
        note="Sign in with your Google account to create a free key."
      />
      <APIKeyPanel label="xAI (Grok)" setting="xaiKey" url={links.xaiConsole()} note="Sign in to the xAI console and create a key." />
      <OpenRouterPanel />
      <OllamaPanel />
    </div>
  );
}
