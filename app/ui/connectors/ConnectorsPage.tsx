// The page "Connectors": the company's MCP servers, each with its live
// status, and the dialogs that add, edit or paste them.
import { useMemo, useState } from "react";

import { connectorLayerFor, EXAMPLE_MCP_URL, newConnector } from "../../connectors";
import type { ConnectorRecord } from "../../store/model";
import { SvgIcon, useWindowStore, useWindowStoreApi } from "../shell";
import { ConnectorCard } from "./ConnectorCard";
import { ConnectorEditor } from "./ConnectorEditor";
import { PasteConfigDialog } from "./PasteConfigDialog";
import "./connectors.css";

type Open = { kind: "none" } | { kind: "editor"; connector: ConnectorRecord; isNew: boolean } | { kind: "paste" };

export function ConnectorsPage() {
  const store = useWindowStoreApi();
  const layer = useMemo(() => connectorLayerFor(store), [store]);
  const connectors = useWindowStore((s) => s.data.connectors);
  const [open, setOpen] = useState<Open>({ kind: "none" });
  const close = () => setOpen({ kind: "none" });

  return (
    <div className="page">
      <div className="row mb-10">
        <h2 className="m-0 flex-1">Connectors</h2>
        <button type="button" onClick={() => setOpen({ kind: "paste" })}>
          Paste config…
        </button>
        <button type="button" className="primary" onClick={() => setOpen({ kind: "editor", connector: newConnector(""), isNew: true })}>
          <span className="row gap-5">
            <SvgIcon name="plus" size={12} />
            Add connector
          </span>
        </button>
      </div>
      <p className="muted mt-0">
        Give your AI employees external tools through MCP servers — databases, GitHub, Notion, Slack and more. Connectors are shared by the whole
        company; you choose who may use them and which actions need your approval.
      </p>
      {connectors.length === 0 ? (
        <div className="empty connectors-empty">
          <SvgIcon name="plug" size={40} />
          <h3 className="connectors-empty-title">No connectors yet</h3>
          <div className="muted">Add a remote MCP server by its URL (e.g. {EXAMPLE_MCP_URL}) and sign in — or a local server command like npx.</div>
        </div>
      ) : (
        connectors.map((c) => <ConnectorCard key={c.id} connector={c} layer={layer} onEdit={() => setOpen({ kind: "editor", connector: c, isNew: false })} />)
      )}
      {open.kind === "editor" && <ConnectorEditor connector={open.connector} isNew={open.isNew} layer={layer} onClose={close} />}
      {open.kind === "paste" && <PasteConfigDialog layer={layer} onClose={close} />}
    </div>
  );
}
