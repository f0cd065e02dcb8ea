import { describe, it, expect, beforeAll, afterAll } from "vitest";
import { launchApp, type App } from "./harness";

describe("the main window", () => {
  let app: App;
  beforeAll(async () => {
    app = await launchApp();
  });
  afterAll(() => app?.close());

  it("loads the embedded page titled Ormex at 1180 × 760", async () => {
    expect(await app.session.title()).toBe("Ormex");
    const size = await app.session.executeScript<{ w: number; h: number; label: string }>(
      "return {w: window.innerWidth, h: window.innerHeight, label: window.__ORMEX__.label}",
    );
    expect(size).toEqual({ w: 1180, h: 760, label: "main" });
    expect(await app.session.url()).toMatch(/^ormex:\/\/localhost\/index\.html$/);
    await app.screenshot("main-window");
  });
});
