// Adds every server of a pasted MCP client configuration as a connector.
import { useState } from "react";

import { importConnectorConfig, type ConnectorLayer } from "../../connectors";
import { useWindowStoreApi } from "../shell";
import { Dialog } from "../controls/Dialog";
import { LOCAL_SERVER_TRUST_NOTE } from "./connectorView";
import { errorText } from "../../platform/errorText";

export const PASTE_SAMPLE = `{
  "mcpServers": {
    "github": { "url": "https://github-mcp.example.com/mcp/" }
  }
}`;

export function PasteConfigDialog({ layer, onClose }: { layer: ConnectorLayer; onClose: () => void }) {
  const store = useWindowStoreApi();
  const [text, setText] = useState("");
  const [failure, setFailure] = useState<string | null>(null);

  const add = () => {
    let records;
    try {
      records = importConnectorConfig(text);
    } catch (err) {
      setFailure(errorText(err));
      return;
    }
    for (const record of records) store.getState().addConnector(record);
    onClose();
    for (const record of records) void layer.refreshConnector(record.id, true);
  };

  return (
    <Dialog title="Paste a connector config" onClose={onClose} width={560}>
      <p className="muted mt-0">
        Paste the "mcpServers" JSON from a server's docs (the same format Claude Desktop and Cursor use). Every server in it is added.
      </p>
      <textarea
        className="mono connector-paste-text"
        spellCheck={false}
        value={text}
        placeholder={PASTE_SAMPLE}
        onChange={(e) => setText(e.target.value)}
        aria-label="Connector config"
      />
      <p className="muted connector-paste-note">
        {LOCAL_SERVER_TRUST_NOTE}
      </p>
      {failure !== null && (
        <div className="mt-6 connector-paste-failure" role="alert">
          {failure}
        </div>
      )}
      <div className="row justify-end mt-10">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={text.trim() === ""} onClick={add}>
          Add
        </button>
      </div>
    </Dialog>
  );
}
