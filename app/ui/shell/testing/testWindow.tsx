// What every view test renders inside: the window's store, and a fixed
// visible size for windowed lists, which jsdom cannot lay out.
import type { ReactNode } from "react";

import type { StoreApi } from "../../../store/storeTypes";
import { FixedListViewport } from "../windowedList";
import { WindowStoreProvider } from "../windowStore";

/** A window's visible size in the tests: about a screenful of rows of every windowed list. */
export const TEST_LIST_VIEWPORT = { width: 1000, height: 800 };

export function TestWindow({ store, children }: { store: StoreApi; children?: ReactNode }) {
  return (
    <WindowStoreProvider store={store}>
      <FixedListViewport rect={TEST_LIST_VIEWPORT}>{children}</FixedListViewport>
    </WindowStoreProvider>
  );
}
