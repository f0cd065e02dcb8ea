// Types of scriptHeap.mjs, for its test.
export declare class ScriptHeapLog {
  push(text: string): void;
  liveKb(): number;
  fullCollections(): number;
}
