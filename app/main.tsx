// Start-up of one window's front end: the host's platform, the window's company
// store with the hooks of every subsystem built on it, then the shell (which
// starts the store).
import { createRoot } from "react-dom/client";

import "./ui/shell/styles.css";
import "./ui/shell/shell.css";
import "./ui/shell/utilities.css";
import { installConnectorRuntime } from "./agent/connectorSeam";
import { turnHooks } from "./agent/turnHooks";
import { workHooks } from "./agent/workHooks";
import { connectorHooks, connectorRuntimeFor } from "./connectors";
import { notifyHooks } from "./notify";
import { installWebkitPlatform } from "./platform";
import { companyFilesOf, createCompanyStore } from "./store/companyStore";
import { AppShell } from "./ui/shell/AppShell";
import { WindowStoreProvider } from "./ui/shell/window";

const platform = installWebkitPlatform();
const store = createCompanyStore({
  platform,
  hooks: { ...turnHooks, ...workHooks, ...notifyHooks, ...connectorHooks },
});
installConnectorRuntime(connectorRuntimeFor(store));

// A window driven by WebDriver (the end-to-end tests) gets a handle on its
// store, so tests can walk the workflow without clicking through every screen;
// benchmarks also wait on its saves and time the platform's own file calls.
if (navigator.webdriver) {
  Object.assign(window, { __ORMEX_STORE__: store, __ORMEX_FILES__: companyFilesOf(store), __ORMEX_PLATFORM__: platform });
}

createRoot(document.getElementById("root")!).render(
  <WindowStoreProvider store={store}>
    <AppShell />
  </WindowStoreProvider>,
);
