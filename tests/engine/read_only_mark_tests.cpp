// While a database is open its file is read-only; closing gives back exactly the
// write bits that opening took, to that file only.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kr;
using namespace kr::test;

namespace {

unsigned ModeOf(const std::string& name) {
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st.st_mode & 07777;
}

ino_t InodeOf(const std::string& name) {
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st.st_ino;
}

// Creates the database file through Load, gives it a table and saves it.
void MakeDatabase(const std::string& file) {
    tcQVDB db(file, "pw");
    ASSERT_EQ(0, db.Load());
    AddTable(db, "T", 4);
    ASSERT_EQ(0, db.Save());
}

void Touch(const std::string& name) { ::utimensat(AT_FDCWD, name.c_str(), nullptr, 0); }

} // namespace

TEST(ReadOnlyMark, ANewFileAfterADeletedOneNeverGetsItsWriteBits) {
    // The new file is made where the deleted one was, so that the system may give
    // it the same inode number; a few rounds make that likely.
    const mode_t umask = ::umask(022);
    for (int round = 0; round < 10; ++round) {
        const std::string dir = FreshDir();
        const std::string a = dir + "A.KYRDB", b = dir + "B.KYRDB";
        MakeDatabase(a);
        ASSERT_EQ(0, ::chmod(a.c_str(), 0666));
        const ino_t inodeOfA = InodeOf(a);
        {
            tcQVDB open(a, "pw");
            ASSERT_EQ(0, open.Load());
            EXPECT_EQ(0444u, ModeOf(a));
            ASSERT_EQ(0, ::unlink(a.c_str()));
        }  // discarded
        ::umask(077);
        {
            tcQVDB created(b, "pw");
            ASSERT_EQ(0, created.Load());
            AddTable(created, "T", 4);
            ASSERT_EQ(0, created.Save());
            EXPECT_EQ(0400u, ModeOf(b)) << "round " << round;
        }
        ::umask(022);
        EXPECT_EQ(0600u, ModeOf(b)) << "round " << round << (InodeOf(b) == inodeOfA ? ", A's inode number" : "");
    }
    ::umask(umask);
}

TEST(ReadOnlyMark, AFileTouchedWhileOpenGetsBackItsOwnBits) {
    const std::string file = FreshDir() + "SHARED.KYRDB";
    MakeDatabase(file);
    ASSERT_EQ(0, ::chmod(file.c_str(), 0660));
    {
        tcQVDB db(file, "pw");
        ASSERT_EQ(0, db.Load());
        EXPECT_EQ(0440u, ModeOf(file));
        Touch(file);
        AddTable(db, "U", 4);
        // A new write time reads as a change on disk: the user says replace it.
        db.ReplaceChangedFile = true;
        ASSERT_EQ(0, db.Save());  // replaces the file: the new one is marked in its turn
        EXPECT_EQ(0440u, ModeOf(file));
        Touch(file);
    }
    EXPECT_EQ(0660u, ModeOf(file));
}
