// How far the company file on disk is behind the page. Both functions run on
// a company's data, the page's (sent as source through WebDriver, so each is
// whole in itself) or the file's as parsed in Node.

/** The time (ms) of the newest record: a task's last change, a chat message or an activity line. */
export function newestRecord(data) {
  let newest = -Infinity;
  const see = (iso) => {
    const t = Date.parse(iso);
    if (t > newest) newest = t;
  };
  for (const t of data.tasks ?? []) see(t.updatedAt);
  for (const chat of Object.values(data.conversations ?? {})) for (const m of chat) see(m.date);
  for (const a of data.activity ?? []) see(a.date);
  return newest;
}

/** The time (ms) of the oldest record newer than `since`, or null when there is none. */
export function oldestRecordAfter(data, since) {
  let oldest = Infinity;
  const see = (iso) => {
    const t = Date.parse(iso);
    if (t > since && t < oldest) oldest = t;
  };
  for (const t of data.tasks ?? []) see(t.updatedAt);
  for (const chat of Object.values(data.conversations ?? {})) for (const m of chat) see(m.date);
  for (const a of data.activity ?? []) see(a.date);
  return oldest === Infinity ? null : oldest;
}
