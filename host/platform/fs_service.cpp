#include "fs_service.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "json_args.h"
#include "atomic_file.h"
#include "base64.h"
#include "errno_text.h"
#include "json_layout.h"
#include "path_resolve.h"
#include "read_runs.h"
#include "text_pieces.h"
#include "unique_fd.h"
#include "utf8.h"

namespace ormex::platform {
namespace {

// The absolute path an argument names, before resolution.
Result<std::string> absolute_arg(const PlatformState& state, const Json& args, const char* path_key,
                                 const char* base_key) {
  auto path = text_arg(args, path_key);
  if (!path) return path;
  auto base = optional_text_arg(args, base_key);
  if (!base) return fail(base.error());
  if (base.value()) {
    auto folder = state.base_dir(*base.value());
    if (!folder) return folder;
    return join_path(folder.value(), path.value());
  }
  if (path->empty() || path->front() != '/') {
    return fail("The path \"" + path.value() + "\" is relative and no base folder was given.");
  }
  return path;
}

// How an operation treats a link in the last component of its path.
enum class LastLink {
  follow,  // reads: the link's target is what is read
  entry,   // removal: the link itself goes
  refuse,  // writes: a planted link must not carry data out of the folder, so
           // inside the application folders a link there stops the write
};

bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Resolves and checks one path argument.
Result<std::string> checked(const PlatformState& state, FsOp op, const Json& args, const char* path_key = "path",
                            const char* base_key = "baseDir", LastLink last = LastLink::follow) {
  auto abs = absolute_arg(state, args, path_key, base_key);
  if (!abs) return abs;
  if (last == LastLink::refuse) {
    auto entry = resolve_entry(abs.value());
    if (!entry) return entry;
    if (state.capabilities().in_app_folders(entry.value()) && is_link(entry.value())) {
      return fail(CapabilitySet::link_refusal(op, entry.value()));
    }
  }
  auto resolved = last == LastLink::entry ? resolve_entry(abs.value()) : resolve_path(abs.value());
  if (!resolved) return resolved;
  if (!state.capabilities().fs_allows(op, resolved.value(), state.picked())) {
    return fail(CapabilitySet::fs_refusal(op, resolved.value()));
  }
  return resolved;
}

// The file opened for reading, and its size.
Result<std::pair<UniqueFd, std::uint64_t>> open_for_reading(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
  return std::pair<UniqueFd, std::uint64_t>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

Result<std::string> read_rest(const UniqueFd& fd, std::uint64_t size) {
  std::string out;
  if (size > 0) out.reserve(size);
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

Result<std::string> read_whole(const std::string& path) {
  auto opened = open_for_reading(path);
  if (!opened) return fail(opened.error());
  return read_rest(opened->first, opened->second);
}

// Pieces a page may ask for: large enough that an edge moved forward to a
// character boundary stays inside its piece, small enough to cross quickly.
constexpr int kMinPieceBytes = 16;
constexpr int kMaxPieceBytes = 64 << 20;

// fs.read_text with `pieceBytes`: a file longer than that stays open for
// fs.read_piece, and the answer says how to read it. A file that fits in one
// piece is answered as it is, even in JSON lines: the page parses it whole.
Result<Json> read_text_or_open(PieceReads& reads, const std::string& path, std::uint64_t piece_bytes,
                               bool json_lines, std::uint64_t block_records) {
  auto opened = open_for_reading(path);
  if (!opened) return fail(opened.error());
  auto& [fd, size] = opened.value();
  if (size <= piece_bytes) {
    auto bytes = read_rest(fd, size);
    if (!bytes) return fail(bytes.error());
    return Json(utf8::decode_lossy(bytes.value()));
  }
  auto reading = reads.open(std::move(fd), size, piece_bytes, json_lines, block_records);
  if (!reading) return fail(reading.error());
  Json answer{{"id", reading->id}, {"size", reading->size}, {"pieces", reading->pieces}};
  if (json_lines) answer["jsonLines"] = true;
  return answer;
}

constexpr int kMaxBlockRecords = 1 << 20;

// A write that builds on the file as a reading read it: its runs, when the
// file is still that one and laid out as the host writes it. Otherwise
// nothing is held, and the write's first reused run is refused as for any
// earlier write that is gone.
void hold_read_file(PieceReads& reads, PieceWrites& writes, const std::string& path, const std::string& read_id) {
  auto read = reads.read_file(read_id);
  if (!read) return;
  auto held = runs_of_read_file(path, read->file, read_id, read->block_records);
  if (held) writes.hold(path, std::move(held.value()));
}

// fs.write_text of a whole text with `jsonIndent`.
Status write_indented(const std::string& path, std::string_view compact) {
  JsonIndenter indenter;
  std::string laid;
  indenter.feed(compact, laid);
  if (!indenter.complete()) return fail(std::string(kIncompleteJson));
  return atomic_write(path, laid);
}

Result<Json> exists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return Json(true);
  if (errno == ENOENT || errno == ENOTDIR) return Json(false);
  return fail(errno_text(errno));
}

Result<Json> make_folder(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) return fail(errno_text(errno));
    return Json(nullptr);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Json(nullptr);
    return fail(errno_text(EEXIST));
  }
  if (path != "/") {
    if (auto parent = make_folder(parent_of(path), true); !parent) return parent;
  }
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno_text(errno));
  return Json(nullptr);
}

Result<Json> read_folder(const std::string& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
  DIR* dir = folder.get();
  if (!dir) return fail(errno_text(errno));
  std::vector<std::pair<std::string, Json>> entries;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    bool known = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    std::string shown = utf8::decode_lossy(name);
    entries.emplace_back(name, Json{{"name", shown},
                                    {"isFile", known && S_ISREG(st.st_mode)},
                                    {"isDirectory", known && S_ISDIR(st.st_mode)},
                                    {"isSymlink", known && S_ISLNK(st.st_mode)}});
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (auto& e : entries) out.push_back(std::move(e.second));
  return out;
}

Result<Json> split_lines(const std::string& text) {
  Json lines = Json::array();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t stop = end == std::string::npos ? text.size() : end;
    size_t len = stop - start;
    if (len > 0 && text[stop - 1] == '\r') --len;
    lines.push_back(text.substr(start, len));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

int remove_entry(const char* path, const struct stat*, int type, struct FTW*) {
  int rc = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
  return rc == 0 ? 0 : errno;
}

// The first entry under a folder that the capability set denies, found
// before a recursive removal touches anything (links are not followed: a link
// to a denied entry is only a link).
thread_local const CapabilitySet* t_caps = nullptr;
thread_local std::string* t_denied = nullptr;

int find_denied(const char* path, const struct stat*, int, struct FTW*) {
  if (t_caps->fs_allows(FsOp::remove, path)) return 0;
  *t_denied = path;
  return 1;
}

Result<std::string> denied_inside(const CapabilitySet& caps, const std::string& folder) {
  std::string denied;
  t_caps = &caps;
  t_denied = &denied;
  int rc = ::nftw(folder.c_str(), find_denied, 32, FTW_PHYS);
  t_caps = nullptr;
  t_denied = nullptr;
  if (rc < 0) return fail(errno_text(errno));
  return denied;
}

Result<Json> remove_path(const CapabilitySet& caps, const std::string& path, bool recursive) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return fail(errno_text(errno));
    return Json(nullptr);
  }
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return fail(errno_text(errno));
    return Json(nullptr);
  }
  auto denied = denied_inside(caps, path);
  if (!denied) return fail(denied.error());
  if (!denied->empty()) return fail(CapabilitySet::removal_refusal(path, denied.value()));
  // Depth first, never following a link: a link inside goes, its target stays.
  int rc = ::nftw(path.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS);
  if (rc != 0) return fail(errno_text(rc > 0 ? rc : errno));
  return Json(nullptr);
}

// Sweeps what a page left half-way (a text it stopped sending, a file it
// stopped reading) every few seconds on the main loop, so that it goes soon
// after its minute even when no other piece comes to sweep it. The timer goes
// with the service.
class IdleSweep {
 public:
  explicit IdleSweep(std::function<void()> sweep)
      : source_(g_timeout_add_seconds_full(G_PRIORITY_LOW, kSweepSeconds, run,
                                           new std::function<void()>(std::move(sweep)), forget)) {}
  ~IdleSweep() { g_source_remove(source_); }
  IdleSweep(const IdleSweep&) = delete;
  IdleSweep& operator=(const IdleSweep&) = delete;

 private:
  static constexpr guint kSweepSeconds = 10;
  static gboolean run(gpointer sweep) {
    (*static_cast<std::function<void()>*>(sweep))();
    return G_SOURCE_CONTINUE;
  }
  static void forget(gpointer sweep) { delete static_cast<std::function<void()>*>(sweep); }
  guint source_;
};

using Work = std::function<Result<Json>(PlatformState&, const Json&)>;

void add(CommandRegistry& registry, const StatePtr& state, FsOp op, Work work) {
  std::string name = std::string("fs.") + fs_op_name(op);
  registry.add(name, guarded(name, [state, work = std::move(work)](const CallContext&, const Json& args, Reply reply) {
    on_pool(state, std::move(reply), [state, work, args] { return work(*state, args); });
  }));
}

}  // namespace

void register_fs_service(CommandRegistry& registry, const StatePtr& state) {
  add(registry, state, FsOp::exists, [](PlatformState& s, const Json& args) -> Result<Json> {
    auto p = checked(s, FsOp::exists, args);
    if (!p) return fail(p.error());
    return exists(p.value());
  });
  add(registry, state, FsOp::mkdir, [](PlatformState& s, const Json& args) -> Result<Json> {
    auto recursive = bool_arg_or(args, "recursive", false);
    if (!recursive) return fail(recursive.error());
    auto p = checked(s, FsOp::mkdir, args);
    if (!p) return fail(p.error());
    return make_folder(p.value(), recursive.value());
  });
  add(registry, state, FsOp::read_dir, [](PlatformState& s, const Json& args) -> Result<Json> {
    auto p = checked(s, FsOp::read_dir, args);
    if (!p) return fail(p.error());
    return read_folder(p.value());
  });
  add(registry, state, FsOp::read_file, [](PlatformState& s, const Json& args) -> Result<Json> {
    auto p = checked(s, FsOp::read_file, args);
    if (!p) return fail(p.error());
    auto bytes = read_whole(p.value());
    if (!bytes) return fail(bytes.error());
    return Json(base64_encode(bytes.value()));
  });
  auto reads = std::make_shared<PieceReads>();
  add(registry, state, FsOp::read_text, [reads](PlatformState& s, const Json& args) -> Result<Json> {
    auto piece_bytes = optional_int_arg(args, "pieceBytes", kMinPieceBytes, kMaxPieceBytes);
    if (!piece_bytes) return fail(piece_bytes.error());
    // Only a reading in pieces is laid out; a whole text is answered as it is.
    auto json_lines = bool_arg_or(args, "jsonLines", false);
    if (!json_lines) return fail(json_lines.error());
    // Asked with jsonLines: the elements of the root's arrays in blocks of this many, which a write may build on.
    auto block_records = optional_int_arg(args, "blockRecords", 1, kMaxBlockRecords);
    if (!block_records) return fail(block_records.error());
    auto p = checked(s, FsOp::read_text, args);
    if (!p) return fail(p.error());
    if (piece_bytes.value()) {
      return read_text_or_open(*reads, p.value(), static_cast<std::uint64_t>(*piece_bytes.value()),
                               json_lines.value(), static_cast<std::uint64_t>(block_records.value().value_or(0)));
    }
    auto bytes = read_whole(p.value());
    if (!bytes) return fail(bytes.error());
    return Json(utf8::decode_lossy(bytes.value()));
  });
  // Only what fs.read_text opened, so no path and no check of its own.
  registry.add("fs.read_piece", guarded("fs.read_piece", [state, reads](const CallContext&, const Json& args, Reply reply) {
    on_pool(state, std::move(reply), [reads, args]() -> Result<Json> {
      auto id = text_arg(args, "id");
      if (!id) return fail(id.error());
      auto index = u64_arg(args, "index");
      if (!index) return fail(index.error());
      auto text = reads->piece(id.value(), index.value());
      if (!text) return fail(text.error());
      return Json(std::move(text.value()));
    });
  }));
  add(registry, state, FsOp::read_text_lines, [](PlatformState& s, const Json& args) -> Result<Json> {
    auto p = checked(s, FsOp::read_text_lines, args);
    if (!p) return fail(p.error());
    auto bytes = read_whole(p.value());
    if (!bytes) return fail(bytes.error());
    return split_lines(utf8::decode_lossy(bytes.value()));
  });
  auto writes = std::make_shared<PieceWrites>();
  auto sweep = std::make_shared<IdleSweep>([writes = std::weak_ptr(writes), reads = std::weak_ptr(reads)] {
    if (auto w = writes.lock()) w->sweep();
    if (auto r = reads.lock()) r->sweep();
  });
  // The sweep lives as long as the handler does.
  add(registry, state, FsOp::write_text, [writes, reads, sweep](PlatformState& s, const Json& args) -> Result<Json> {
    auto text = text_arg(args, "text");
    if (!text) return fail(text.error());
    auto json_indent = bool_arg_or(args, "jsonIndent", false);
    if (!json_indent) return fail(json_indent.error());
    auto p = checked(s, FsOp::write_text, args, "path", "baseDir", LastLink::refuse);
    if (!p) return fail(p.error());
    if (args.contains("piece") && !args["piece"].is_null()) {
      auto tag = piece_tag(args["piece"]);
      if (!tag) return fail(tag.error());
      if (tag->index == 0 && tag->built_on && !writes->holds(p.value(), *tag->built_on)) {
        hold_read_file(*reads, *writes, p.value(), *tag->built_on);
      }
      if (auto added = writes->add(p.value(), tag.value(), text.value(), json_indent.value()); !added) {
        return fail(added.error());
      }
      return Json(nullptr);
    }
    writes->forget_runs(p.value());
    auto w = json_indent.value() ? write_indented(p.value(), text.value()) : atomic_write(p.value(), text.value());
    if (!w) return fail(w.error());
    return Json(nullptr);
  });
  add(registry, state, FsOp::copy, [](PlatformState& s, const Json& args) -> Result<Json> {
    auto from = checked(s, FsOp::copy, args, "from", "fromBaseDir");
    if (!from) return fail(from.error());
    auto to = checked(s, FsOp::copy, args, "to", "toBaseDir", LastLink::refuse);
    if (!to) return fail(to.error());
    if (auto c = atomic_copy(from.value(), to.value()); !c) return fail(c.error());
    return Json(nullptr);
  });
  add(registry, state, FsOp::remove, [](PlatformState& s, const Json& args) -> Result<Json> {
    auto recursive = bool_arg_or(args, "recursive", false);
    if (!recursive) return fail(recursive.error());
    auto p = checked(s, FsOp::remove, args, "path", "baseDir", LastLink::entry);
    if (!p) return fail(p.error());
    return remove_path(s.capabilities(), p.value(), recursive.value());
  });
}

}  // namespace ormex::platform
