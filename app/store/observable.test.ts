import { createObservableStore } from "./observable";

interface S {
  a: number;
  b: { n: number };
  bump(): void;
}

function make() {
  return createObservableStore<S>((set, get) => ({
    a: 1,
    b: { n: 1 },
    bump: () => set({ a: get().a + 1 }),
  }));
}

describe("createObservableStore", () => {
  it("merges top-level members and tells listeners the new and previous state, in order", () => {
    const store = make();
    const seen: string[] = [];
    store.subscribe((s, p) => seen.push(`first ${p.a}->${s.a}`));
    store.subscribe((s, p) => seen.push(`second ${p.a}->${s.a}`));
    const b = store.getState().b;
    store.getState().bump();
    expect(seen).toEqual(["first 1->2", "second 1->2"]);
    expect(store.getState().b).toBe(b);
  });

  it("notifies nobody when the update returns the state itself", () => {
    const store = make();
    const listener = vi.fn();
    store.subscribe(listener);
    store.setState((s) => s);
    expect(listener).not.toHaveBeenCalled();
  });

  it("replaces the whole state with the replace flag", () => {
    const store = make();
    store.setState({ a: 5 } as S, true);
    expect(store.getState()).toEqual({ a: 5 });
    expect(store.getInitialState().a).toBe(1);
  });

  it("stops telling a listener once it unsubscribes, even during a notification", () => {
    const store = make();
    const later = vi.fn();
    const off = store.subscribe(() => offLater());
    const offLater = store.subscribe(later);
    store.setState({ a: 2 });
    expect(later).not.toHaveBeenCalled();
    off();
    store.setState({ a: 3 });
    expect(later).not.toHaveBeenCalled();
  });
});
