// Start-up of one window's front end: the host's platform, every subsystem
// installed into the store's seams, then the shell (which starts the store).
import { createRoot } from "react-dom/client";

import "./ui/shell/styles.css";
import { installConnectorRuntime } from "./agent/connectorSeam";
import { installTurnHooks } from "./agent/turnHooks";
import { installWorkHooks } from "./agent/workHooks";
import { connectorRuntimeFor, installConnectors } from "./connectors";
import { installNotifyHooks } from "./notify";
import { installWebkitPlatform } from "./platform";
import { companyStore } from "./store/companyStore";
import { AppShell } from "./ui/shell/AppShell";

installWebkitPlatform();
installTurnHooks();
installWorkHooks();
installNotifyHooks();
installConnectors();
installConnectorRuntime(connectorRuntimeFor(companyStore));

// A window driven by WebDriver (the end-to-end tests) gets a handle on its
// store, so tests can walk the workflow without clicking through every screen.
if (navigator.webdriver) (window as unknown as { __ORMEX_STORE__: unknown }).__ORMEX_STORE__ = companyStore;

createRoot(document.getElementById("root")!).render(<AppShell />);
