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

createRoot(document.getElementById("root")!).render(<AppShell />);
