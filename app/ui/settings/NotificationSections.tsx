// The settings page's sections for the Telegram bot and ntfy push messages.
// Every control writes its setting at once; the store starts, restarts or
// stops the bot when its switch or token changes.
import { postToNtfy } from "../../notify";
import type { CompanySettings } from "../../store/model";
import { useWindowStore, useWindowStoreApi } from "../shell";
import { Check, Field, LinkButton, StatusText } from "../controls/controls";
import { links } from "./links";
import { textSetting } from "./ProviderPanels";

export const NTFY_TEST_TITLE = "Ormex test";
export const NTFY_TEST_TEXT = "Your phone is connected 🎉";

export function TelegramSection() {
  const store = useWindowStoreApi();
  const settings = useWindowStore((s) => s.data.settings);
  const status = useWindowStore((s) => s.telegramStatus);
  const update = (partial: Partial<CompanySettings>) => store.getState().updateSettings(partial);
  const enabled = settings.telegramEnabled === true;
  const muted = settings.telegramMuted === true;
  const paired = textSetting(settings, "telegramChatID") !== "";

  return (
    <div className="section" data-section="telegram">
      <h3>Telegram remote control</h3>
      <Check label="Work from your phone via Telegram" checked={enabled} onChange={(on) => update({ telegramEnabled: on })} />
      {enabled && (
        <div className="mt-10">
          <Field label="Bot token (from @BotFather)">
            {(id) => (
              <input
                id={id}
                type="password"
                autoComplete="off"
                spellCheck={false} className="mono"
                value={textSetting(settings, "telegramBotToken")}
                onChange={(e) => update({ telegramBotToken: e.target.value })}
              />
            )}
          </Field>
          <Check label="Pause notifications (remote control keeps working)" checked={muted} onChange={(on) => update({ telegramMuted: on })} />
          <div className="row mt-10 mb-10">
            <StatusText text={`${status}${muted ? " · 🔕 muted" : ""}`} className="flex-1" />
            {paired && (
              <button type="button" onClick={() => update({ telegramChatID: "" })}>
                Unpair
              </button>
            )}
          </div>
          <div className="muted">
            Each user makes their own private bot: message @BotFather → /newbot → paste the token here → open your bot and send /start (first chat to do
            so is the only authorized one). Then: /talk Ada, /inbox, /approve WEB-3, /reject, /assign, /status from anywhere.
          </div>
        </div>
      )}
    </div>
  );
}

export function NtfySection() {
  const store = useWindowStoreApi();
  const settings = useWindowStore((s) => s.data.settings);
  const update = (partial: Partial<CompanySettings>) => store.getState().updateSettings(partial);
  const enabled = settings.ntfyEnabled === true;
  const topic = textSetting(settings, "ntfyTopic");

  return (
    <div className="section" data-section="ntfy">
      <h3>Mobile notifications (phone)</h3>
      <Check label="Push notifications to my phone via ntfy" checked={enabled} onChange={(on) => update({ ntfyEnabled: on })} />
      {enabled && (
        <div className="mt-10">
          <div className="row mb-8">
            <input className="mono"
              spellCheck={false}
              autoComplete="off"
              value={topic}
              placeholder="Topic (pick something unique & secret)"
              onChange={(e) => update({ ntfyTopic: e.target.value })}
            />
            <button type="button" className="no-shrink" disabled={topic.trim() === ""} onClick={() => void postToNtfy(store, NTFY_TEST_TITLE, NTFY_TEST_TEXT)}>
              Send test
            </button>
            <LinkButton text="Get the app" url={links.ntfyApp()} />
          </div>
          <div className="muted">
            Free, no account: install the ntfy app, subscribe to this exact topic, and every Ormex notification (replies, done/blocked/review tasks)
            reaches your phone. Anyone who knows the topic can read it — use a long random name.
          </div>
        </div>
      )}
    </div>
  );
}
