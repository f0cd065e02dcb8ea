// One connector on the Connectors page: what it reaches and how it is doing,
// connecting and signing in, who may use it, which calls need the owner's
// approval, and which of its tools are offered.
import { useState } from "react";

import { approvalPolicyLabels, useConnectorStatus, type ConnectorLayer } from "../../connectors";
import type { ApprovalPolicy, ConnectorRecord } from "../../store/model";
import { MenuButton, SvgIcon, useMenu, useWindowStore, useWindowStoreApi } from "../shell";
import { AccessMenu } from "./AccessMenu";
import { Check } from "../controls/controls";
import { accessLabel, cardStatus, isBusy, withToolEnabled } from "./connectorView";
import { useConnectorChange } from "./useConnectorChange";
import { confirmBox, platformOf } from "../shell/window";

export interface ConnectorCardProps {
  connector: ConnectorRecord;
  layer: ConnectorLayer;
  onEdit: () => void;
}

export function ConnectorCard({ connector: c, layer, onEdit }: ConnectorCardProps) {
  const store = useWindowStoreApi();
  const employees = useWindowStore((s) => s.data.employees);
  const status = useConnectorStatus(layer.statusStore, c.id);
  const change = useConnectorChange(c.id);
  const menu = useMenu();
  const { open: menuOpen, setOpen: setMenuOpen } = menu;
  const [toolsOpen, setToolsOpen] = useState(false);

  const busy = isBusy(status);
  const shown = cardStatus(c, status);
  const tools = c.tools ?? [];
  const disabled = c.disabledTools ?? [];
  const alwaysAllowed = c.alwaysAllowTools ?? [];
  const enabledCount = tools.filter((t) => !disabled.includes(t.name)).length;
  const remote = c.transport === "http";
  const where = remote ? c.url : [c.command, ...(c.args ?? [])].join(" ");

  const list = () => void layer.refreshConnector(c.id, true);
  const remove = async () => {
    setMenuOpen(false);
    if (await confirmBox(platformOf(store), `Remove ${c.name}? Agents lose access to its tools.`)) store.getState().removeConnector(c.id);
  };
  const setEnabled = (enabled: boolean) => {
    change(() => ({ enabled }));
    if (!enabled) layer.disconnectConnector(c.id);
  };

  return (
    <div className="section" data-connector={c.id}>
      <div className="row connector-card-head">
        <div className="connector-icon">
          <SvgIcon name={remote ? "globe" : "terminal"} size={18} />
        </div>
        <div className="grow">
          <b>{c.name}</b>
          <div className="muted mono one-line connector-where">
            {where}
          </div>
          <div className="fs-12" style={{ color: shown.color }} data-connector-status="">
            ● {shown.text}
          </div>
        </div>
        {status.kind === "needsSignIn" ? (
          <button type="button" className="primary" onClick={list}>
            Sign in
          </button>
        ) : (
          <button type="button" disabled={busy || c.enabled !== true} onClick={list}>
            {busy ? "…" : tools.length > 0 ? "Refresh" : "Connect"}
          </button>
        )}
        <div className="connector-menu-anchor">
          <button type="button" aria-label="More" {...menu.buttonProps}>
            ⋯
          </button>
          {menuOpen && (
            <div
              {...menu.menuProps}
              onMouseLeave={() => setMenuOpen(false)}
              className="connector-menu more"
            >
              <MenuButton icon="edit" label="Edit…" onClick={() => {
                  setMenuOpen(false);
                  onEdit();
                }} />
              {remote && c.auth != null && (
                <MenuButton
                  label="Sign out"
                  onClick={() => {
                    setMenuOpen(false);
                    layer.signOutConnector(c.id);
                  }}
                />
              )}
              <MenuButton icon="trash" label="Remove" danger onClick={() => void remove()} />
            </div>
          )}
        </div>
        <Check label="On" title="Turn this connector on/off" checked={c.enabled === true} onChange={setEnabled} />
      </div>

      <div className="row mt-10 connector-card-rules">
        <span className="muted">Ask me first</span>
        <select className="w-auto"
          value={c.approval}
          onChange={(e) => change(() => ({ approval: e.target.value as ApprovalPolicy }))}
          aria-label="Ask me first"
        >
          {(Object.keys(approvalPolicyLabels) as ApprovalPolicy[]).map((p) => (
            <option key={p} value={p}>
              {approvalPolicyLabels[p]}
            </option>
          ))}
        </select>
        <AccessMenu connector={c} label={accessLabel(c, employees)} />
      </div>

      {tools.length > 0 && (
        <div className="mt-10">
          <button type="button" className="connector-disclosure" onClick={() => setToolsOpen((o) => !o)}>
            {toolsOpen ? "▾" : "▸"} Tools ({enabledCount} of {tools.length} enabled)
          </button>
          {toolsOpen &&
            tools.map((t) => (
              <div key={t.name} className="connector-tool" data-tool={t.name}>
                <div className="row gap-8">
                  <Check
                    label={t.title || t.name}
                    checked={!disabled.includes(t.name)}
                    onChange={(on) => change((cur) => ({ disabledTools: withToolEnabled(cur.disabledTools ?? [], t.name, on) }))}
                  />
                  {t.readOnly && (
                    <span className="chip connector-read-only">
                      read-only
                    </span>
                  )}
                  {alwaysAllowed.includes(t.name) && (
                    <button
                      type="button"
                      className="chip connector-always-allowed"
                      title="Remove the “Always allow” you gave this tool"
                      onClick={() => change((cur) => ({ alwaysAllowTools: (cur.alwaysAllowTools ?? []).filter((n) => n !== t.name) }))}
                    >
                      always allowed ✕
                    </button>
                  )}
                </div>
                {t.description && (
                  <div className="muted fs-12 connector-tool-about">
                    {t.description}
                  </div>
                )}
              </div>
            ))}
        </div>
      )}
    </div>
  );
}
