#pragma once
// The first save after a company is opened would send the whole file again,
// although the page holds what it read and changed only a few records. The
// page keys the elements of each array directly inside the root object in
// blocks of a fixed number (`"name"#k`, the name as JSON writes it), and the
// file it read can stand in for the write such blocks were last sent in: the
// runs are found where that write would have laid them out.
//
// That holds only for a file that is exactly what the host lays out from its
// compact text (so a file the host wrote), and only while it is the very file
// that was read; anything else gives no runs, and the page's reuse is refused
// as for any earlier write that is gone. A block's run begins with the comma
// before its first element (the first block: with that element) and ends
// with its last element, as the page sends it.
#include <cstdint>
#include <string>

#include "atomic_file.h"
#include "keyed_runs.h"
#include "result.h"

namespace ormex::platform {

// The runs of the file at `path`, as a held write named `id`, if it is still
// the file `read` describes and laid out as the host lays out JSON.
Result<HeldWrite> runs_of_read_file(const std::string& path, const FileIdentity& read, std::string id,
                                    std::uint64_t block_records);

}  // namespace ormex::platform
