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
    async openTask() {
      const row = document.querySelector("[data-task-id]");
      const t0 = now();
      row.click();
      await until(() => detail()?.querySelector(`[id$="-status"]`) && statusSelect(), "task detail");
      await frame();
      return now() - t0;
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
    stopWatch() {
      const g = gaps;
      gaps = null;
      return g.max;
    },
    /**
     * A status change through the store, as any screen makes it; once its
     * frame is drawn, the watch of how long the page is held starts (the
     * save comes after the store's debounce).
     */
    async changeThenWatch(i) {
      const s = window.__ORMEX_STORE__.getState();
      const t = s.data.tasks[i % s.data.tasks.length];
      s.changeTaskStatus(t.id, t.status === "review" ? "blocked" : "review", "You", null);
      await frame();
      this.startWatch();
      return 0;
    },
    /**
     * The baseline of a save: the same data through a bare JSON.stringify and
     * one host write, in as few calls as the bridge's limit on one call's
     * size allows (pieces of 32 Mi characters, the host writing once).
     */
    async bareSave(path) {
      const data = window.__ORMEX_STORE__.getState().data;
      const t0 = now();
      const text = JSON.stringify(data, null, 2);
      const t1 = now();
      const post = (args) => window.webkit.messageHandlers.ormex.postMessage({ cmd: "fs.write_text", args: { path, baseDir: "appData", ...args } });
      const most = 32 * 1024 * 1024;
      if (text.length <= most) {
        await post({ text });
      } else {
        const id = `bare-${t0}`;
        for (let index = 0, start = 0; start < text.length; index++) {
          let end = Math.min(start + most, text.length);
          const c = text.charCodeAt(end - 1);
          if (end < text.length && c >= 0xd800 && c <= 0xdbff) end--; // never between the halves of a pair
          await post({ text: text.slice(start, end), piece: { id, index, last: end === text.length } });
          start = end;
        }
      }
      const t2 = now();
      return { stringifyMs: t1 - t0, writeMs: t2 - t1, totalMs: t2 - t0, bytes: text.length };
    },
  };
})();
