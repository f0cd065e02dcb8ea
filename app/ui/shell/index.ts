// The shell's shared view helpers, for every screen.
export { cx } from "./classNames";
export { iconTable, isIconName, type IconName } from "./icons";
export { SvgIcon, type SvgIconProps } from "./SvgIcon";
export { EmployeeAvatar, statusDotColors, statusDotColor, type EmployeeAvatarProps } from "./EmployeeAvatar";
export { MenuButton, type MenuButtonProps } from "./MenuButton";
export { Modal, type ModalProps } from "./Modal";
export { useDialogFocus } from "./dialogFocus";
export { useMenu, type MenuControl } from "./useMenu";
export { arrowStep, type Orientation } from "./arrowStep";
export { openInBrowser } from "./openInBrowser";
export { WindowStoreProvider, useWindowPlatform, useWindowStore, useWindowStoreApi } from "./window";
