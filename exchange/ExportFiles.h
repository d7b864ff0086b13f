#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kr {

// The files one export writes under the user's name: the table, and for a dBase
// table its memo file. They are first written under the same names in a private
// folder of their own beside them and put in place only when complete, so a failed
// export leaves every file as it was and no partial table behind.
class tExportFiles {
public:
    // Checks every name before anything is created: none may be the open database's
    // file (the dBase table's index directory name neither), an existing file may be
    // replaced only when it is a regular file its user may write (in a world-writable
    // sticky folder, one of the user's own or the folder owner's), a link must lead to
    // a file it may replace, and every path must be one the system takes.
    // EExchangeError names the file and the reason otherwise. The memo file is the
    // one beside the table's file (the file a link leads to). Then makes the work
    // folder, beside the table's file.
    tExportFiles(const std::string& table, bool withMemo, const std::string& database);
    // Removes whatever of the work files is left: after a failure, all of them.
    ~tExportFiles();
    tExportFiles(const tExportFiles&) = delete;
    tExportFiles& operator=(const tExportFiles&) = delete;

    // The name the table is written under until Commit.
    const std::string& WorkName() const { return workTable_; }
    // A message about a work file, naming the file the user chose in its place.
    std::string AsPlaced(std::string message) const;
    // Renames the complete files over their names; a name that is a link stays one,
    // and the file it leads to is replaced. A file replaced keeps its permissions,
    // owner, group, ACL and extended attributes; a new one is 0600. A dBase pair is
    // placed so that, whenever the export ends, the names hold the old pair, no
    // table, or the new pair.
    void Commit();

    // For tests only: called with "placing" as Commit begins, then with the name of
    // each step of placing a dBase pair ("table aside", "memo aside", "memo placed",
    // "table placed") once it is done.
    static void SetStepHookForTests(std::function<void(const char*)> hook);

private:
    struct tFile {
        std::string work;
        std::string name;    // as the user chose it
        std::string target;  // the file it stands for, links followed
    };
    struct tPlacing {
        bool inPlace = false;  // written where it stands, keeping its owner
        bool damaged = false;  // so written, it holds neither its old nor its new content
    };
    // Gives the work file the old file's ownership, or finds it must be written in
    // place; then puts it in place. What went wrong, or empty.
    static std::string Prepare(const tFile& f, tPlacing& p);
    static std::string Place(const tFile& f, tPlacing& p);
    void CommitPair(std::vector<tPlacing>& placing);
    std::vector<tFile> files_;
    std::string workDir_;  // ends in "/"
    std::string workTable_;
    int workLock_ = -1;  // the work folder, locked while this export uses it
};

} // namespace kr
