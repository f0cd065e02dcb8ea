import { deliverableSegments, isAbsolutePath, reviewCopyName } from "./deliverables";

describe("deliverableSegments", () => {
  it.each([
    ["out/report.md", ["out", "report.md"]],
    ["out\\report.md", ["out", "report.md"]],
    ["./a//b.txt", ["a", "b.txt"]],
    ["report.md", ["report.md"]],
    // never read from outside the attaching employee's workspace
    ["../other-employee/secret.txt", null],
    ["a/../../b.txt", null],
    ["a/../b.txt", null],
    ["..\\..\\x", null],
    ["/etc/passwd", null],
    ["C:\\Docs\\spec.pdf", null],
    ["c:/Docs/spec.pdf", null],
    ["C:spec.pdf", null],
    ["\\\\server\\share\\f.txt", null],
    ["", null],
    ["./", null],
  ])("%s", (path, expected) => {
    expect(deliverableSegments(path)).toEqual(expected);
  });
});

describe("isAbsolutePath", () => {
  it.each([
    ["/x", true],
    ["C:\\x", true],
    ["d:/x", true],
    ["x/y", false],
    ["C:x", false],
  ])("%s", (path, abs) => expect(isAbsolutePath(path)).toBe(abs));
});

describe("reviewCopyName", () => {
  it.each([
    ["the attachment's name", { name: "report.md", path: "out/other.md" }, "report.md"],
    ["the path's last segment when the name is empty", { name: "", path: "out\\summary.md" }, "summary.md"],
    ["file when neither gives a name", { name: "", path: "out/" }, "file"],
    ["a name with separators keeps only its last segment", { name: "../../evil.sh", path: "x" }, "evil.sh"],
    ["a name of .. is not used", { name: "..", path: "out/a.txt" }, "a.txt"],
  ])("%s", (_n, att, name) => expect(reviewCopyName(att)).toBe(name));
});
