// The dialog in which the owner adds a connector or edits one: a remote
// server by its URL (with optional OAuth client and custom headers) or a
// local server command (with arguments and environment).
import { useState } from "react";

import { EXAMPLE_MCP_URL, LOOPBACK_PORT, loopbackRedirectURI, transportLabels, type ConnectorLayer } from "../../connectors";
import type { ConnectorRecord, ConnectorTransport } from "../../store/model";
import { useWindowStoreApi } from "../shell";
import { Dialog } from "../controls/Dialog";
import { Field, Segmented } from "../controls/controls";
import { LOCAL_SERVER_TRUST_NOTE, advancedStartsOpen, canSaveConnector, editedFields, editorTexts, withEdits, type EditorTexts } from "./connectorView";

export interface ConnectorEditorProps {
  /** A new connector (from newConnector) or a stored one. */
  connector: ConnectorRecord;
  isNew: boolean;
  layer: ConnectorLayer;
  onClose: () => void;
}

export function ConnectorEditor({ connector, isNew, layer, onClose }: ConnectorEditorProps) {
  const store = useWindowStoreApi();
  const [copy, setCopy] = useState<ConnectorRecord>(() => ({ ...connector }));
  const [texts, setTexts] = useState<EditorTexts>(() => editorTexts(connector));
  const [advanced, setAdvanced] = useState(() => advancedStartsOpen(connector));

  const patch = (fields: Partial<ConnectorRecord>) => setCopy((c) => ({ ...c, ...fields }));
  const patchTexts = (fields: Partial<EditorTexts>) => setTexts((t) => ({ ...t, ...fields }));
  const remote = copy.transport === "http";

  const save = () => {
    if (!canSaveConnector(copy)) return;
    const fields = editedFields(copy, texts);
    const actions = store.getState();
    if (isNew) {
      actions.addConnector({ ...copy, ...fields });
    } else {
      // Over the record as stored now: tools and a sign-in that a running listing stored stay.
      const stored = actions.data.connectors.find((c) => c.id === copy.id);
      if (!stored) {
        onClose();
        return;
      }
      actions.updateConnector(withEdits(stored, fields));
    }
    // A new session (and for a local server a new process) for the new settings.
    layer.disconnectConnector(copy.id);
    onClose();
    void layer.refreshConnector(copy.id, true);
  };

  return (
    <Dialog title={isNew ? "Add connector" : `Edit ${connector.name}`} onClose={onClose} width={540}>
      <div className="mb-12">
        <Segmented<ConnectorTransport>
          value={copy.transport}
          options={[
            ["http", transportLabels.http],
            ["stdio", transportLabels.stdio],
          ]}
          onChange={(transport) => patch({ transport })}
        />
      </div>
      <Field label="Name">
        {(id) => <input id={id} autoFocus value={copy.name} placeholder="e.g. Notion, Company database" onChange={(e) => patch({ name: e.target.value })} />}
      </Field>
      {remote ? (
        <>
          <Field label="Server URL">
            {(id) => (
              <input
                id={id} className="mono"
                spellCheck={false}
                value={copy.url}
                placeholder={EXAMPLE_MCP_URL}
                onChange={(e) => patch({ url: e.target.value })}
              />
            )}
          </Field>
          <p className="muted mt-0">
            If the server needs a login, Ormex opens your browser to sign in — just like Claude's custom connectors.
          </p>
          <button type="button" className="connector-disclosure mb-10" onClick={() => setAdvanced((o) => !o)}>
            {advanced ? "▾" : "▸"} Advanced settings
          </button>
          {advanced && (
            <>
              <Field label="OAuth Client ID (optional)">
                {(id) => <input id={id} spellCheck={false} value={copy.oauthClientID} onChange={(e) => patch({ oauthClientID: e.target.value })} />}
              </Field>
              <Field label="OAuth Client Secret (optional)">
                {(id) => (
                  <input
                    id={id}
                    type="password"
                    autoComplete="off"
                    value={copy.oauthClientSecret}
                    onChange={(e) => patch({ oauthClientSecret: e.target.value })}
                  />
                )}
              </Field>
              <p className="muted mt-0">
                Only needed if the server can't register Ormex automatically. Register this redirect URL with the server:{" "}
                <code>{loopbackRedirectURI(LOOPBACK_PORT)}</code>
              </p>
              <Field label="Custom headers (one per line)">
                {(id) => (
                  <textarea
                    id={id}
                    rows={3} className="mono"
                    spellCheck={false}
                    value={texts.headers}
                    placeholder="Authorization: Bearer YOUR_KEY"
                    onChange={(e) => patchTexts({ headers: e.target.value })}
                  />
                )}
              </Field>
              <p className="muted mt-0">
                For servers that use an API key instead of a sign-in.
              </p>
            </>
          )}
        </>
      ) : (
        <>
          <Field label="Command">
            {(id) => (
              <input id={id} className="mono" spellCheck={false} value={copy.command} placeholder="npx" onChange={(e) => patch({ command: e.target.value })} />
            )}
          </Field>
          <Field label="Arguments">
            {(id) => (
              <input
                id={id} className="mono"
                spellCheck={false}
                value={texts.args}
                placeholder="-y @modelcontextprotocol/server-postgres postgresql://localhost/mydb"
                onChange={(e) => patchTexts({ args: e.target.value })}
              />
            )}
          </Field>
          <Field label="Environment variables (KEY=VALUE, one per line)">
            {(id) => (
              <textarea id={id} rows={3} className="mono" spellCheck={false} value={texts.env} onChange={(e) => patchTexts({ env: e.target.value })} />
            )}
          </Field>
          <p className="muted mt-0">
            {LOCAL_SERVER_TRUST_NOTE}
          </p>
        </>
      )}
      <div className="row justify-end">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={!canSaveConnector(copy)} onClick={save}>
          {isNew ? "Add & connect" : "Save & reconnect"}
        </button>
      </div>
    </Dialog>
  );
}
