// Who may use a connector: everyone, or only the employees ticked.

import type { ConnectorRecord } from "../../store/model";
import { SvgIcon, useMenu, useWindowStore } from "../shell";
import { Check, Radio } from "../controls/controls";
import { accessButtonLabel, withAccess } from "./connectorView";
import { useConnectorChange } from "./useConnectorChange";

export function AccessMenu({ connector, label }: { connector: ConnectorRecord; label: string }) {
  const employees = useWindowStore((s) => s.data.employees);
  const change = useConnectorChange(connector.id);
  const menu = useMenu();
  const { open, setOpen } = menu;
  const allowed = connector.allowedEmployeeIDs ?? null;

  return (
    <div className="connector-menu-anchor">
      <button type="button" {...menu.buttonProps}>
        <span className="row gap-4">
          <SvgIcon name="employees" size={13} /> Access: {accessButtonLabel(label, connector)}
        </span>
      </button>
      {open && (
        <div
          {...menu.menuProps}
          onMouseLeave={() => setOpen(false)}
          className="connector-menu access"
        >
          <Radio role="menuitemradio" name={`access-${connector.id}`} label="All employees" checked={allowed === null} onSelect={() => change(() => ({ allowedEmployeeIDs: null }))} />
          <div className="muted">Or only these:</div>
          {employees.map((e) => (
            <Check
              role="menuitemcheckbox"
              key={e.id}
              label={e.name}
              checked={allowed !== null && allowed.includes(e.id)}
              onChange={(on) => change((cur) => ({ allowedEmployeeIDs: withAccess(cur.allowedEmployeeIDs, e.id, on) }))}
            />
          ))}
        </div>
      )}
    </div>
  );
}
