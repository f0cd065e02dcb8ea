#pragma once
// The file service: fs.exists, fs.mkdir, fs.read_dir, fs.read_file,
// fs.read_text, fs.read_piece, fs.read_text_lines, fs.write_text, fs.copy,
// fs.remove.
//
// Arguments: `path` (absolute, or relative with `baseDir`: "appData",
// "appConfig", "appLocalData", "appCache", "appLog", "home"); fs.copy takes
// `from`/`to` with `fromBaseDir`/`toBaseDir`; fs.mkdir and fs.remove take
// `recursive`; fs.write_text takes `text`, and for a long text sent in pieces
// `piece: {id, index, last}` (the pieces go into the temporary file of an
// atomic write, renamed when the last one is in; see text_pieces.h), and
// `jsonIndent: true` for compact JSON to be written with two-space indents
// exactly as JSON.stringify(value, null, 2) lays it out (the same on every
// piece of a text; a text that is not complete JSON at its end writes
// nothing; see json_layout.h). Results:
// exists → boolean; read_dir → [{name, isFile, isDirectory, isSymlink}]
// sorted by name (a link is reported as a link, not as what it points to);
// read_file → base64 text; read_text → text (invalid UTF-8 replaced), or,
// given `pieceBytes` (16 B–64 MiB) and a longer file, {id, size, pieces}:
// fs.read_piece {id, index} then gives piece `index` (0 ≤ index < pieces,
// each once) as text, and the pieces joined in order are the whole text;
// with `jsonLines: true` as well, a longer file's answer is {id, size,
// pieces, jsonLines: true} and its pieces joined are the whole text in the
// JSON lines layout (json_layout.h), a piece's few characters beyond ASCII
// written as JSON escapes (json_ascii.h), while a file of one piece is
// answered as it is; with `blockRecords` too, a write of the file whose
// `piece.builtOn` is that reading's id may reuse the blocks of the root's
// arrays as they lie in the file read (read_runs.h);
// read_text_lines → array of lines (split at "\n", a trailing "\r" dropped);
// the rest → null.
//
// Every path is resolved (see path_resolve.h) and checked against the
// capability set before anything is touched; the operation then acts on the
// resolved path. Writes and copies are atomic (atomic_file.h) and, inside the
// application folders, refuse a target that is a symbolic link. The work runs
// on the pool, never on the main loop.
#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

void register_fs_service(CommandRegistry& registry, const StatePtr& state);

}  // namespace ormex::platform
