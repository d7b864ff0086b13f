#pragma once

#include <string>
#include <sys/stat.h>

namespace kr {

// The read-only mark of one open file: the write permission bits that marking it
// took away, kept by whoever marked it, and given back to that same file only. The
// file is held open from the marking on, so its inode number cannot pass to another
// file meanwhile; a file that has since taken its name gets no remembered bits.
class TReadOnlyMark {
public:
    TReadOnlyMark() = default;
    // Forgets the mark; gives nothing back.
    ~TReadOnlyMark();
    TReadOnlyMark(const TReadOnlyMark&) = delete;
    TReadOnlyMark& operator=(const TReadOnlyMark&) = delete;

    // Takes every write permission bit of the file `name` away and remembers them.
    // A folder is never touched. False on failure.
    bool Take(const std::string& name);
    // The same for a file the caller holds open (a claimed one) and has just looked
    // at (`st`): the mark keeps a descriptor of its own of that very file and
    // changes its mode through it, looking up no name.
    bool Take(int heldDescriptor, const struct stat& st);
    // Gives the file `name` exactly the write permission bits taken, when it is
    // still the file that was marked; another file (one put at the name by another
    // program, say) keeps its mode as it is, and so does a file when none was
    // marked. Forgets the mark. A folder is never touched. False on failure.
    // A mark taken through a descriptor goes back through it to the file marked,
    // wherever that now stands, and `name` is not looked at.
    bool GiveBack(const std::string& name);

private:
    void Forget();
    bool IsMarked(const struct stat& st) const;

    int fd_ = -1;       // the marked file
    bool byPath_ = true;  // fd_ only holds the inode (O_PATH): modes go by name
    mode_t bits_ = 0;   // what was taken from it
};

} // namespace kr
