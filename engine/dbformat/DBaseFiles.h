#pragma once

#include "platform/core/Streams.h"

#include <memory>
#include <string>

namespace kr {

// Names of a dBase table's files, and how they are opened: others may read them
// but not write while a table holds them.

// The file name without directory and extension; empty when the extension, taken
// from the last dot of the whole name, is not shorter than the name part.
std::string DBStreamBaseName(const std::string& fileName);

// The table's memo file or index directory (ext ".DBT" or ".MDX") as it lies on
// disk beside the file the table's name leads to (links followed): named in the
// table's letter case when that file exists, else in any case; empty when there is
// none.
std::string ExistingDBaseCompanion(const std::string& tableFile, const std::string& ext);

// How messages name the files: "The table file KEYS.DBF", "The memo file KEYS.DBT",
// "The index directory KEYS.MDX".
std::string DBaseTableLabel(const std::string& name);
std::string DBaseMemoLabel(const std::string& name);
std::string DBaseIndexLabel(const std::string& name);

// Only regular files are opened: a folder, device or named pipe (whose opening
// would wait for a writer) raises EFOpenError, "<label> is a named pipe, not a
// regular file.", before anything is opened.
void RequireRegularFile(const std::string& name, const std::string& label);

// An existing table file of more than 0 bytes, opened for reading (readOnly) or for
// reading and writing; none when there is no such file.
std::unique_ptr<TFileStream> OpenExistingDBaseTable(const std::string& name, bool readOnly);

// A memo file: an existing one opened for reading only (readOnly) or for reading and
// writing (existed := true), or a new one created (existed := false).
std::unique_ptr<TFileStream> OpenOrCreateDBaseMemo(const std::string& name, bool readOnly, bool& existed);
// An index directory, opened for reading only (readOnly) or for reading and writing.
std::unique_ptr<TFileStream> OpenDBaseIndex(const std::string& name, bool readOnly);

} // namespace kr
