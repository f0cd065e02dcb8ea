import type { IconName } from "../shell/icons";
import { SvgIcon } from "../shell/SvgIcon";

export interface StatCardProps {
  icon: IconName;
  /** "#" and six hex digits. */
  tint: string;
  value: string;
  label: string;
}

/** One key figure: a tinted icon tile beside the value over its label. */
export function StatCard({ icon, tint, value, label }: StatCardProps) {
  return (
    <div className="statcard">
      <div className="ic" style={{ background: `${tint}22`, color: tint }}>
        <SvgIcon name={icon} size={20} />
      </div>
      <div>
        <div className="big">{value}</div>
        <div className="lbl">{label}</div>
      </div>
    </div>
  );
}
