// Who is answering a mention right now. What such an employee posts prompts
// nobody: two employees mentioning each other would otherwise prompt each other
// without end.
import type { MentionAnswers } from "./storeTypes";

export function createMentionAnswers(): MentionAnswers {
  const answering = new Map<string, number>();
  const leave = (id: string) => {
    const n = (answering.get(id) ?? 1) - 1;
    if (n <= 0) answering.delete(id);
    else answering.set(id, n);
  };
  return {
    run(employeeId, answer) {
      answering.set(employeeId, (answering.get(employeeId) ?? 0) + 1);
      let result: Promise<void>;
      try {
        result = Promise.resolve(answer());
      } catch (err) {
        leave(employeeId);
        throw err;
      }
      result.then(
        () => leave(employeeId),
        () => leave(employeeId),
      );
      return result;
    },
    isAnswering: (employeeId) => answering.has(employeeId),
  };
}
