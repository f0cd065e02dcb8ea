// The company store a view works on. In the application it is the window's
// own `companyStore`; tests (and nothing else) hand a store of their own to
// WindowStoreProvider, so a view can be rendered against a store made on the
// Node platform. Views read it with useWindowStore(selector) and call actions
// through useWindowStoreApi().getState().
import { createContext, useContext, type ReactNode } from "react";

import type { Platform } from "../../platform/types";
import { companyStore, storeEnvOf, useStore } from "../../store/companyStore";
import type { CompanyStoreState, StoreApi } from "../../store/storeTypes";

const WindowStoreContext = createContext<StoreApi>(companyStore);

export function WindowStoreProvider({ store, children }: { store: StoreApi; children?: ReactNode }) {
  return <WindowStoreContext.Provider value={store}>{children}</WindowStoreContext.Provider>;
}

/** The store of this view's window. */
export function useWindowStoreApi(): StoreApi {
  return useContext(WindowStoreContext);
}

/** Reads the window's store; re-renders when the selected value changes. Select the smallest slice. */
export function useWindowStore<T>(selector: (s: CompanyStoreState) => T): T {
  return useStore(useWindowStoreApi(), selector);
}

/** The host's services as this view's window sees them. */
export function useWindowPlatform(): Platform {
  const store = useWindowStoreApi();
  return storeEnvOf(store).platform();
}
