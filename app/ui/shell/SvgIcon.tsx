import { cx } from "./classNames";
import { iconTable, isIconName, type IconName } from "./icons";

export interface SvgIconProps {
  name: IconName;
  /** Width and height in pixels. */
  size?: number;
  className?: string;
}

/** One line icon of iconTable; an unknown name draws an empty icon of the same size. */
export function SvgIcon({ name, size = 17, className }: SvgIconProps) {
  const markup = isIconName(name) ? iconTable[name] : "";
  return (
    <svg
      className={cx("no-shrink", className)}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.7}
      strokeLinecap="round"
      strokeLinejoin="round"
      dangerouslySetInnerHTML={{ __html: markup }}
    />
  );
}
