// The company's colour theme on the document: "system" leaves the choice to
// the operating system's preference; "light" and "dark" force a set. The
// style sheet re-colours every view from the attribute alone.
import type { ThemeMode } from "../../store/model";

export function applyTheme(theme: ThemeMode | string | undefined, root: HTMLElement = document.documentElement): void {
  if (theme === "light" || theme === "dark") root.setAttribute("data-theme", theme);
  else root.removeAttribute("data-theme");
}
