import type { EmployeeRecord, EmployeeStatus } from "../../store/model";

/** The status dot's colour by employee status. */
export const statusDotColors: Record<EmployeeStatus, string> = {
  active: "#34c759",
  paused: "#ff9500",
  terminated: "#8e8e93",
};

const UNKNOWN_STATUS_COLOR = "#8e8e93";

export function statusDotColor(status: string): string {
  return Object.prototype.hasOwnProperty.call(statusDotColors, status)
    ? statusDotColors[status as EmployeeStatus]
    : UNKNOWN_STATUS_COLOR;
}

// 22 × 0.3 is 6.6000000000000005 in floating point; keep sizes readable.
const px = (n: number) => Math.round(n * 1000) / 1000;

export interface EmployeeAvatarProps {
  e: EmployeeRecord;
  size?: number;
  /** Whether to show the status dot. */
  dot?: boolean;
}

/** An employee's round emoji avatar with its status dot. */
export function EmployeeAvatar({ e, size = 34, dot = true }: EmployeeAvatarProps) {
  return (
    <div className="avatar" style={{ width: size, height: size, background: e.colorHex, fontSize: px(size * 0.5) }}>
      {e.emoji}
      {dot && (
        <span
          className="dot"
          style={{ width: px(size * 0.3), height: px(size * 0.3), background: statusDotColor(e.status) }}
        />
      )}
    </div>
  );
}
