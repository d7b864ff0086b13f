#pragma once

#include "platform/core/ReachedName.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kr {

// The files one export writes under the user's name: the table, and for a dBase
// table its memo file. They are first written in a private folder of their own
// beside the table and put in place only when complete, so a failed export leaves
// every file as it was and no partial table behind.
//
// Each name is reached once, through descriptors, and the file found there is the
// one checked and the one replaced: a file or a link that another user puts at a
// name meanwhile is never written, never given the export's content or owner.
class tExportFiles {
public:
    // Checks every name before anything is created: none may be the open database's
    // file (the dBase table's index directory neither), an existing file may be
    // replaced only when it is a regular file its user may write (in a world-writable
    // sticky folder, one of the user's own or the folder owner's), a link must lead to
    // a place it may write, and every path must be one the system takes.
    // EExchangeError names the file and the reason otherwise. The memo file is the
    // one beside the table's file (the file a link leads to); a link at its own name
    // is followed as the table's is. Then makes the work folder, beside the table's file.
    tExportFiles(const std::string& table, bool withMemo, const std::string& database);
    // Removes the work files by their names, and the work folder.
    ~tExportFiles();
    tExportFiles(const tExportFiles&) = delete;
    tExportFiles& operator=(const tExportFiles&) = delete;

    // The name the table is written under until Commit (its memo file beside it,
    // named as the stream names it).
    const std::string& WorkName() const { return workTable_; }
    // A message about a work file, naming the file the user chose in its place.
    std::string AsPlaced(std::string message) const;
    // Puts the complete files in place over the files that were checked, and over no
    // others; a name that is a link stays one, and the file it leads to is replaced.
    // A file replaced keeps its permissions, owner, group, ACL and extended
    // attributes; a new one is 0600. A dBase pair is placed by one export at a time,
    // so that, whenever the export ends, the names hold the old pair, no table, or
    // the new pair. A failure puts back what was changed or says what is left.
    void Commit();

    // For tests only: called with "placing" as Commit begins, then with the name of
    // each step of placing a dBase pair ("table aside", "memo aside", "memo placed",
    // "table placed") once it is done.
    static void SetStepHookForTests(std::function<void(const char*)> hook);
    // For tests only: asked before each call that changes a file written where it
    // stands and is not an OverwriteFile write ("zero version byte", "flush version
    // byte", "put version byte", "keep old memo"); true makes it fail as an I/O error.
    static void SetFailureForTests(std::function<bool(const char*)> fail);

private:
    struct tFile {
        std::string what;      // "The table", "The memo file", "The file"
        std::string name;      // as messages name it
        TReachedName at;       // where it is placed
        std::string workName;  // its name in the work folder's "new" folder
        std::string asideName; // its old file's name in the "old" folder
        int checked = -1;      // the file that stood at the name when checked (O_PATH)
        struct stat seen {};   // that file; st_mode 0 when none stood there
        bool inPlace = false;  // written where it stands, keeping its owner
        bool keptAside = false;  // its old file could not be put back: it stays in the work folder
    };
    // What stands at the file's name, judged against the file checked: empty when
    // it still is that file (or still none).
    static std::string Changed(const tFile& f);
    // Gives the work file the old file's ownership, or finds it must be written in
    // place. What went wrong, or empty.
    std::string Prepare(tFile& f);
    std::string PlaceSingle(tFile& f);
    void CommitPair();
    // Moves the old file checked at f's name into the "old" folder; it must be the
    // file checked, or it goes back. What went wrong, or empty.
    std::string MoveAside(const tFile& f);
    void Cleanup();
    int OpenWork(const tFile& f, int access) const;
    std::vector<tFile> files_;
    std::string workFolder_;  // its name in the table's folder
    int work_ = -1;           // the work folder, locked while this export uses it
    int new_ = -1;            // its "new" folder: the files written
    int old_ = -1;            // its "old" folder: the old files of a pair, set aside
    std::string workTable_;
};

} // namespace kr
