import { reviewCopyName } from "./deliverables";

describe("reviewCopyName", () => {
  it.each([
    ["the attachment's name", { name: "report.md", path: "out/other.md" }, "report.md"],
    ["the path's last segment when the name is empty", { name: "", path: "out\\summary.md" }, "summary.md"],
    ["file when neither gives a name", { name: "", path: "out/" }, "file"],
    ["a name with separators keeps only its last segment", { name: "../../evil.sh", path: "x" }, "evil.sh"],
    ["a name of .. is not used", { name: "..", path: "out/a.txt" }, "a.txt"],
  ])("%s", (_n, att, name) => expect(reviewCopyName(att)).toBe(name));
});
