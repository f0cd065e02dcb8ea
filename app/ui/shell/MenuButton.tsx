import type { MouseEventHandler } from "react";

export interface MenuButtonProps {
  label: string;
  onClick: MouseEventHandler<HTMLButtonElement>;
  /** Shows the entry in the danger colour (destructive actions). */
  danger?: boolean;
}

/** One entry of a drop-down menu. */
export function MenuButton({ label, onClick, danger }: MenuButtonProps) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onClick}
      style={{
        display: "block",
        width: "100%",
        textAlign: "left",
        border: "none",
        boxShadow: "none",
        background: "transparent",
        padding: "6px 8px",
        borderRadius: 6,
        color: danger ? "var(--danger)" : "var(--text)",
      }}
    >
      {label}
    </button>
  );
}
