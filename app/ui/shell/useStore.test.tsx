// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";

import { createCompanyStore } from "../../store/companyStore";
import { emptyCompanyData, newTask } from "../../store/model";
import type { CompanyStoreState } from "../../store/storeTypes";
import { useStore } from "./windowStore";

describe("useStore", () => {
  it("re-renders a view only when its selected value changes", () => {
    const store = createCompanyStore({ platform: () => { throw new Error("no platform in this test"); } });
    store.setState({ data: emptyCompanyData(), companyId: "c0ffee00-0000-4000-8000-0000000000ab" });
    let renders = 0;
    const selectTasks = (s: CompanyStoreState) => s.data.tasks;
    function Count() {
      renders++;
      const tasks = useStore(store, selectTasks);
      return <span data-testid="count">{tasks.length}</span>;
    }
    render(<Count />);
    expect(screen.getByTestId("count").textContent).toBe("0");
    act(() => store.getState().addTask(newTask("one"), "You", false));
    expect(screen.getByTestId("count").textContent).toBe("1");
    const settled = renders;
    act(() => store.getState().setSelectedEmployee("someone"));
    act(() => store.getState().updateSettings({ theme: "dark" }));
    expect(renders).toBe(settled);
  });
});
