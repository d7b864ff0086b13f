#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>

namespace kr {

class TReachedName;

// The new content of a file, written to a private file of its own beside it and
// then renamed over it, so that the file is always either the old or the new one.
//
// Each writer gets a name of its own (the family's name, the process and a random
// part), created exclusively, never through a link, and holds it locked while it
// writes: two writers of one file never touch each other's file, and the last
// rename wins. A file of the family that nobody holds locked is what a killed
// writer left; the next writer removes it where the system lets it and steps
// around it where not. The folder is reached through a descriptor, so a target
// whose path leaves no room for a longer name beside it is replaced all the same.
class TReplacingFile {
public:
    // target: the file to replace. family: the file whose temporary files these are
    // (the target itself when empty). Touches nothing.
    explicit TReplacingFile(const std::string& target, const std::string& family = {});
    // The same for a target reached through its folder's descriptor: the folder
    // reached is the one written, whatever its path names later.
    explicit TReplacingFile(const TReachedName& target, const std::string& family = {});
    // Removes the file if it was not put in place.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Removes the family's leftovers, then creates the file (mode 0600, opened with
    // `access`, O_WRONLY or O_RDWR) and locks it. The descriptor, or -1 when no file
    // can be made beside the target, or none could be renamed or removed there (an
    // append-only folder, which would keep every such file).
    int Create(int access);
    // Flushes the file, renames it over the target and flushes the folder; the file
    // is closed then, or, given `keep`, handed over there still open and locked, so
    // that a claim on the target passes to it without a gap. False when it could
    // not be put in place (it is removed then).
    bool Commit(int* keep = nullptr);
    // What became of a file put in place under a new name.
    enum class tPlaced {
        Placed,       // it has the name now (closed, or handed over as Commit does)
        NameTaken,    // a file (or a link) has that name: untouched, and this file stays for another name
        Unsupported,  // the file system can give it no name without replacing one (it is removed)
        Failed,       // it could not be put in place (it is removed)
        Changed,      // CommitOver: not the file expected stands at the name; it stays, and so does this file
    };
    // Puts the file in place over the file that was checked, and over no other: it
    // is exchanged with what stands at the target's name, and what comes out must be
    // `expected(st)` (the same file, checked on itself); anything else is put back
    // untouched (Changed). Where nothing stands at the name, it takes the name only
    // where no file has it meanwhile (`expected` is asked with a zeroed stat then; a
    // file that appeared is Changed too). The file taken out is removed.
    tPlaced CommitOver(const std::function<bool(const struct stat&)>& expected, int* keep = nullptr);
    // Puts the file in place under `name`, in the target's folder, only where no
    // file has that name: the system refuses a taken name (a rename that does not
    // replace, or a hard link where the file system lacks that), so that no file
    // is ever replaced, also by another writer that takes the name meanwhile.
    tPlaced CommitAsNew(const std::string& name, int* keep = nullptr);
    // Removes the file, while it is still the one made here, and closes it.
    void Abandon();

private:
    std::string folder_;  // the target's folder, as given; empty for the current one
    std::string base_;    // the target's name in it
    std::string family_;  // the family's name in it
    std::string name_;    // the temporary file's name in the folder; empty while none
    int dirFd_ = -1;
    // Gives the file the target's name, exchanging it with what stands there.
    tPlaced Exchange(const std::function<bool(const struct stat&)>& expected, int* keep);
    int fd_ = -1;
    bool flushed_ = false;

    // Flushes the file's data once; false when the system refuses.
    bool Flushed();
    // After the file got its name: flushes the folder, closes the file or hands it over.
    void Placed(int* keep);
};

} // namespace kr
