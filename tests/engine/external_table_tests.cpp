// The external table kind: a table of the container bound to a dBase file, and a
// container file that holds one among its record tables.
#include "EngineTestSupport.h"

#include "engine/uDBase.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

namespace {

tcQVDBTableDBF* AddExternal(tcQVDB& db, const std::string& name, std::int32_t recordSize) {
    return dynamic_cast<tcQVDBTableDBF*>(db.GetTable(db.OpenTable(2, name, recordSize)));
}

// A record table of 8-byte rows with one unsigned column, holding the given values.
tcQVDBTable* AddNumbers(tcQVDB& db, const std::string& name, std::initializer_list<std::uint32_t> values) {
    tcQVDBTable* t = AddTable(db, name, 8);
    t->Header->AddColumn("N", qtLW, 4);
    for (std::uint32_t v : values) {
        Bytes row(8, 0);
        PutLE32(row.data(), v);
        t->Append(row.data());
    }
    return t;
}

std::vector<std::uint32_t> Numbers(tcQVDBTableAbstract* table) {
    auto* t = dynamic_cast<tcQVDBTable*>(table);
    std::vector<std::uint32_t> values;
    if (!t) return values;
    for (std::int32_t r = 0; r < t->RecordCount(); ++r) {
        t->GoTo(r);
        values.push_back(static_cast<std::uint32_t>(t->GetFieldValue(0).ToInt64()));
    }
    return values;
}

} // namespace

TEST(ExternalTable, KeepsNoRowsAndBindsToItsFileOnce) {
    const std::string dir = FreshDir();
    tcQVDB db("", "");
    tcQVDBTableDBF* t = AddExternal(db, "Ext", 20);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RecordSize(), 20);
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->ColumnCount(), 0);  // no end marker in an external table
    EXPECT_EQ(t->DBase, nullptr);
    EXPECT_TRUE(t->ExternalFileName.empty());

    t->SetExternalFile(dir + "ext");
    EXPECT_EQ(t->ExternalFileName, dir + "ext");
    ASSERT_NE(t->DBase, nullptr);
    EXPECT_EQ(t->DBase->FileName, dir + "ext.dbf");
    EXPECT_EQ(ReadFileBytes(dir + "ext.dbf").size(), 32u);

    const tcDBase* bound = t->DBase.get();
    t->SetExternalFile(dir + "other.dbf");
    EXPECT_EQ(t->ExternalFileName, dir + "ext");
    EXPECT_EQ(t->DBase.get(), bound);
    EXPECT_FALSE(std::filesystem::exists(dir + "other.dbf"));
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->RecordSize(), 20);
}

TEST(ExternalTable, OperationsItLacksEndWithRuntimeError210) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::uint8_t row[20] = {};
    const std::function<void(tcQVDBTableDBF&)> calls[] = {
        [](tcQVDBTableDBF& t) { t.CurrentRow(); },
        [](tcQVDBTableDBF& t) { t.GoTo(0); },
        [&](tcQVDBTableDBF& t) { t.Append(row); },
        [&](tcQVDBTableDBF& t) { t.Update(row); },
        [](tcQVDBTableDBF& t) { t.Delete(); },
    };
    for (const auto& call : calls) {
        EXPECT_EXIT(
            {
                tcQVDB db("", "");
                call(*AddExternal(db, "Ext", 20));
            },
            ::testing::ExitedWithCode(210), "Runtime error 210");
    }
}

TEST(ExternalTable, ContainerWithAnExternalTableReadsBackWhole) {
    const std::string file = FreshDir() + "EXT.KYRDB";
    {
        tcQVDB db(file, "pw");
        AddNumbers(db, "A", {1, 2, 3});
        AddExternal(db, "Ext", 20)->SetExternalFile(ExtractFilePath(file) + "ext.dbf");
        AddNumbers(db, "B", {7, 8});
        ASSERT_EQ(0, db.Save());
    }
    Bytes image = ReadFileBytes(file);
    // Directory: A (entry, definition, column N and the end marker), then Ext.
    const std::size_t ext = 128 + 64 + 32 + 2 * 48;
    EXPECT_EQ(GetLE32(&image[ext + 0x1F]), 2u);       // directory kind
    EXPECT_EQ(GetLE32(&image[ext + 0x23]), 20u);      // record size
    EXPECT_EQ(GetLE32(&image[ext + 64 + 0x00]), 2u);  // table definition kind
    EXPECT_EQ(GetLE32(&image[ext + 64 + 0x04]), 0u);  // no columns
    // Data: A's block with three 32-byte slots, then Ext's empty block header.
    const std::size_t extBlock = GetLE32(&image[0x36]) + 16 + 3 * 32;
    EXPECT_EQ(Bytes(image.begin() + extBlock, image.begin() + extBlock + 16),
              Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Another writer may have put bytes into the external table's block: they are
    // stepped over, so the table behind it still reads back.
    Bytes foreign = image;
    PutLE32(&foreign[extBlock + 4], 5);
    foreign.insert(foreign.begin() + static_cast<std::ptrdiff_t>(extBlock + 16), 5, 0xEE);

    for (const Bytes& bytes : {image, foreign}) {
        WriteFileBytes(file, bytes);
        tcQVDB db(file, "pw");
        ASSERT_EQ(0, db.Load());
        ASSERT_EQ(3, db.TableCount());
        EXPECT_EQ(Numbers(db.GetTable(0)), std::vector<std::uint32_t>({1, 2, 3}));
        auto* e = dynamic_cast<tcQVDBTableDBF*>(db.GetTable(1));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->RecordSize(), 20);
        EXPECT_TRUE(e->ExternalFileName.empty());  // the container keeps no file name
        EXPECT_EQ(Numbers(db.GetTable(2)), std::vector<std::uint32_t>({7, 8}));
    }
}
