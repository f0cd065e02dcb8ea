// Runs in the window of the real host (injected by bench/scale/run.mjs): drives
// the screens as the owner would and times each step to the next frame.
(() => {
  const now = () => performance.now();
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const until = async (test, what, ms = 60000) => {
    const end = now() + ms;
    for (;;) {
      const v = test();
      if (v) return v;
      if (now() > end) throw new Error(`no ${what}`);
      await new Promise((r) => setTimeout(r, 0));
    }
  };
  // React tracks a controlled field's value itself: set it past its tracker, then tell it.
  const setField = (el, value) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  };
  const nav = (label) => [...document.querySelectorAll(".navitem")].find((b) => b.textContent.includes(label));
  const detail = () => document.querySelector('aside[aria-label="Task detail"]');
  const statusSelect = () => detail()?.querySelector('select[id$="-status"]');

  // The longest stretch the page could not run a task, sampled through a message loop.
  let gaps = null;
  const heartbeat = () => {
    const channel = new MessageChannel();
    let last = now();
    channel.port1.onmessage = () => {
      if (!gaps) return;
      const t = now();
      gaps.max = Math.max(gaps.max, t - last);
      last = t;
      setTimeout(() => channel.port2.postMessage(0), 1);
    };
    channel.port2.postMessage(0);
  };

  window.__scaleBench = {
    /** Clicks a page in the sidebar; the time until `ready` shows and a frame is drawn. */
    async openPage(label, ready) {
      const t0 = now();
      nav(label).click();
      await until(() => document.querySelector(ready), ready);
      await frame();
      return now() - t0;
    },
    /** Sets a select of the board's toolbar; the time to the next frame once it shows `ready`. */
    async boardSelect(aria, value, ready) {
      const t0 = now();
      setField(document.querySelector(`select[aria-label="${aria}"]`), value);
      await until(() => document.querySelector(ready), ready);
      await frame();
      return now() - t0;
    },
    /** Opens the task of the list's row `index` (no task open before); the time until its detail is drawn. */
    async openTask(index) {
      const row = document.querySelectorAll("[data-task-id]")[index];
      const id = row.getAttribute("data-task-id");
      const t0 = now();
      row.click();
      await until(() => statusSelect() && document.querySelector(`[data-task-id="${id}"].sel`), "task detail");
      await frame();
      return now() - t0;
    },
    async closeTask() {
      detail().querySelector('button[aria-label="Close"]').click();
      await until(() => !detail(), "the detail closed");
      await frame();
    },
    async statusChange() {
      const select = statusSelect();
      const next = select.value === "review" ? "blocked" : "review";
      const t0 = now();
      setField(select, next);
      await until(() => statusSelect()?.value === next, "the new status");
      await frame();
      return now() - t0;
    },
    async comment(text) {
      const input = detail().querySelector('input[placeholder^="Add a comment"]');
      setField(input, text);
      await frame();
      const t0 = now();
      input.parentElement.querySelector("button").click();
      await until(() => detail().textContent.includes(text), "the comment");
      await frame();
      return now() - t0;
    },
    async openChat() {
      await this.openPage("Employees", "[data-employee-row]");
      document.querySelector("[data-employee-row]").click();
      await until(() => document.querySelector("[data-chat-panel] textarea"), "the chat composer");
      await frame();
    },
    async keystroke(text) {
      const area = document.querySelector("[data-chat-panel] textarea");
      const t0 = now();
      setField(area, text);
      await frame();
      return now() - t0;
    },
    startWatch() {
      gaps = { max: 0 };
      heartbeat();
    },
    /** The longest stretch so far, the watch still running. */
    peekWatch() {
      return gaps ? gaps.max : 0;
    },
    stopWatch() {
      const g = gaps;
      gaps = null;
      return g.max;
    },
    /**
     * A status change through the store, as any screen makes it, made once
     * every earlier save is on disk. Resolves the change (its task, the new
     * status and the wall-clock moment it was made, for the runner's clock)
     * once its frame is drawn; the watch of how long the page is held starts
     * then.
     */
    async changeWhenIdle(i) {
      const files = window.__ORMEX_FILES__;
      await files.flush();
      if (files.hasPendingSave()) throw new Error("a save is still pending");
      const s = window.__ORMEX_STORE__.getState();
      const t = s.data.tasks[i % s.data.tasks.length];
      const status = t.status === "review" ? "blocked" : "review";
      const at = Date.now();
      s.changeTaskStatus(t.id, status, "You", null);
      await frame();
      this.startWatch();
      return { taskId: t.id, status, at };
    },
    /**
     * The page's part of a bare save: the store's data through one
     * JSON.stringify as the store's file holds it; then, apart, the data
     * through the platform's file service as the store writes it (its compact
     * text, laid out on the far side: the bridge and the host's write).
     */
    async bareSave(path) {
      const data = window.__ORMEX_STORE__.getState().data;
      const t0 = now();
      const text = JSON.stringify(data, null, 2);
      const t1 = now();
      const compact = JSON.stringify(data);
      const t2 = now();
      await window.__ORMEX_PLATFORM__.fs.writeJsonFile(path, [compact], { baseDir: "appData" });
      const t3 = now();
      return { stringifyMs: t1 - t0, bridgeWriteMs: t3 - t2, length: text.length };
    },
    /** One read of the data file through the platform's file service, as the store reads it (to its parsed value). */
    async readData(path) {
      const t0 = now();
      const data = await window.__ORMEX_PLATFORM__.fs.readJsonFile(path, { baseDir: "appData" });
      return { ms: now() - t0, tasks: data.tasks.length };
    },
  };
})();
