import type { MouseEventHandler } from "react";

import { cx } from "./classNames";
import type { IconName } from "./icons";
import { SvgIcon } from "./SvgIcon";

export interface MenuButtonProps {
  label: string;
  onClick: MouseEventHandler<HTMLButtonElement>;
  /** Shows the entry in the danger colour (destructive actions). */
  danger?: boolean;
  /** A small icon before the label. */
  icon?: IconName;
}

/** One entry of a drop-down menu. */
export function MenuButton({ label, onClick, danger, icon }: MenuButtonProps) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onClick}
      className={cx("menu-entry", icon && "with-icon", danger && "danger")}
    >
      {icon && <SvgIcon name={icon} size={13} />}
      {label}
    </button>
  );
}
