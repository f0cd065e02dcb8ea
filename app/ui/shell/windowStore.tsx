// The company store a view works on. The window's start-up makes its store and
// hands it to WindowStoreProvider around the shell; tests hand a store of their
// own, made on the Node platform. Views read it with useWindowStore(selector)
// and call actions through useWindowStoreApi().getState().
import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";

import type { Platform } from "../../platform/types";
import { storeEnvOf } from "../../store/companyStore";
import type { CompanyStoreState, StoreApi } from "../../store/storeTypes";

const WindowStoreContext = createContext<StoreApi | null>(null);

export function WindowStoreProvider({ store, children }: { store: StoreApi; children?: ReactNode }) {
  return <WindowStoreContext.Provider value={store}>{children}</WindowStoreContext.Provider>;
}

/** The store of this view's window. */
export function useWindowStoreApi(): StoreApi {
  const store = useContext(WindowStoreContext);
  if (!store) throw new Error("A view was rendered outside WindowStoreProvider.");
  return store;
}

const whole = (s: CompanyStoreState) => s as unknown;

/**
 * Reads a store in a view and re-renders when the selected value is no longer
 * the same value. Select the smallest slice; a selector must return a stable
 * value (a record, a count), not a freshly built list.
 */
export function useStore<T = CompanyStoreState>(
  store: StoreApi,
  selector: (s: CompanyStoreState) => T = whole as (s: CompanyStoreState) => T,
): T {
  return useSyncExternalStore(
    store.subscribe,
    () => selector(store.getState()),
    () => selector(store.getState()),
  );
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
