// A minimal observable store: one state value, get/set/subscribe. An update
// that returns the current state itself notifies nobody; otherwise the result
// is laid over the state (top-level members only) and every listener is told
// the new and the previous state, synchronously, in subscription order.
import type { Listener, ObservableStore } from "./storeTypes";

export type StateInitializer<S> = (
  set: ObservableStore<S>["setState"],
  get: () => S,
  api: ObservableStore<S>,
) => S;

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function createObservableStore<S>(initializer: StateInitializer<S>): ObservableStore<S> {
  let state: S;
  const listeners = new Set<Listener<S>>();

  const getState = (): S => state;

  const setState: ObservableStore<S>["setState"] = (update, replace = false) => {
    const result = typeof update === "function" ? (update as (s: S) => Partial<S> | S)(state) : update;
    if (Object.is(result, state)) return;
    const previous = state;
    state = replace || !isRecord(result) ? (result as S) : ({ ...(state as object), ...(result as object) } as S);
    // Copy first: a listener may unsubscribe itself (or others) while we call.
    for (const listener of [...listeners]) {
      if (listeners.has(listener)) listener(state, previous);
    }
  };

  const subscribe = (listener: Listener<S>): (() => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };

  const api: ObservableStore<S> = { getState, setState, subscribe, getInitialState: () => initialState };
  const initialState = initializer(setState, getState, api);
  state = initialState;
  return api;
}
