#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kr {

// What became of the file that OverwriteFile wrote.
enum class tOverwritten {
    NewContent,  // it holds the new content, flushed to the disk
    OldContent,  // the write failed; the file holds its old content and size again
    Damaged,     // the write failed and the old content could not be put back
};

// Writes the whole content of the open file `fromFd` over an existing file (`targetFd`),
// where it stands: links, owner and permissions stay. This is the way to change a
// file where no new one can be made beside it, so it guards the old content itself:
// - the old content is read into memory before a byte is written (a file that
//   cannot be read is left untouched), and room for a longer content is taken first;
// - the first `sealSize` bytes are the seal: they are zeroed and flushed before
//   the rest is written, and get their new value last, once the rest is on the
//   disk. A file left half written by a crash has a zero seal, which its reader
//   refuses as damaged instead of taking the file for a whole one;
// - when a write fails, the old bytes and size are put back, the seal again last.
// The target is the file held open as `targetFd` (read and write): the file that
// was checked is the one written, whatever stands at its name now. The descriptor
// stays open.
tOverwritten OverwriteFile(int fromFd, int targetFd, std::size_t sealSize);

// For tests only: asked before each write of OverwriteFile with the file offset and
// the number of bytes, answers how many of them reach the disk; a write cut short
// fails as on a full disk. Empty (the default): every byte is written.
void SetOverwriteWriteLimitForTests(std::function<std::size_t(std::int64_t offset, std::size_t count)> limit);

} // namespace kr
