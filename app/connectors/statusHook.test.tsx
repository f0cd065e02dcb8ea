// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import { expect, it } from "vitest";

import { useConnectorStatus } from "./statusHook";
import { connectorStatusText, createConnectorStatusStore } from "./statusStore";

it("re-renders a card only when its own connector's status changes", () => {
  const store = createConnectorStatusStore();
  let renders = 0;
  function Card({ id }: { id: string }) {
    renders++;
    return <span data-testid={id}>{connectorStatusText(useConnectorStatus(store, id))}</span>;
  }
  render(<Card id="a" />);
  expect(screen.getByTestId("a").textContent).toBe("Not connected yet");
  act(() => store.getState().set("b", { kind: "connecting" }));
  expect(renders).toBe(1);
  act(() => store.getState().set("a", { kind: "connected", tools: 2 }));
  expect(screen.getByTestId("a").textContent).toBe("Connected · 2 tools");
  expect(renders).toBe(2);
});
