// Team and settings screens: employees with their chat, detail and editor,
// the skill library, the settings page and the Connectors page.
export { EmployeesPage } from "./EmployeesPage";
export { SkillLibraryPage } from "./SkillLibraryPage";
export { SettingsPage } from "./SettingsPage";
export { ConnectorsPage } from "./ConnectorsPage";
export { ChatPanel } from "./ChatPanel";
export { EmployeeDetail, InfoRow } from "./EmployeeDetail";
export { EmployeeEditor } from "./EmployeeEditor";
export { ModelPicker } from "./ModelPicker";
export { ChangeModelDialog } from "./ChangeModelDialog";
export { SkillImportDialog } from "./SkillImportDialog";
export { saveSkillsFile, openSkillsFile, isSkillsFile, skillsFileCount } from "./skillsFile";
export { ProviderBlock, AnthropicPanel, OpenAIPanel, APIKeyPanel, AuthModeToggle } from "./ProviderPanels";
export { TelegramSection, NtfySection } from "./NotificationSections";
export { ProviderSignInsProvider, type ProviderSignIns } from "./signIns";
