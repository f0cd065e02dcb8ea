// Outside web pages the settings screens open in the browser. Pages that lie
// under a service's configured base address follow the build settings.
import { buildSettings } from "../../buildSettings";

export const links = {
  anthropicKeys: () => `${buildSettings().anthropicConsoleURL}/settings/keys`,
  openaiKeys: () => "https://platform.openai.com/api-keys",
  geminiKeys: () => "https://aistudio.google.com/apikey",
  xaiConsole: () => "https://console.x.ai",
  codexProject: () => "https://github.com/openai/codex",
  ollamaDownload: () => "https://ollama.com/download",
  ntfyApp: () => "https://ntfy.sh",
};
