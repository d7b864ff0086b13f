// Damaged or foreign files are refused with a code, never read outside what was
// loaded, and leave no tables behind.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kr;
using namespace kr::test;

namespace {

// A sound one-table file: table "T", record size 8, columns "A" LW and "B" LW,
// two rows with row 1 deleted. Directory at 0x80, data at 0x80 + 64 + 32 + 3 * 48.
constexpr std::size_t kDir = 0x80, kDef = kDir + 64, kCols = kDef + 32, kData = kCols + 3 * 48;
// The row slots begin 16 bytes into the data area, and each is 32 bytes long. The size of 64
// written at kData + 4 covers two slots.
constexpr std::size_t kSlots = kData + 16;

Bytes SoundImage() {
    // The image ends right after the second slot, so every cut made by the cases falls inside real
    // content.
    Bytes img(kSlots + 2 * 32, 0);
    PutHex(img, 0, "51 56 44 42 00 01 00");
    // The header holds the table count, the directory offset and the data offset. The damage cases
    // overwrite these same three positions.
    PutLE(img, 0x2E, 1);
    PutLE(img, 0x32, kDir);
    PutLE(img, 0x36, kData);
    PutName(img, kDir, "T");
    PutLE(img, kDir + 0x23, 8);
    PutLE(img, kDef + 4, 3);
    // kDef + 12 holds the free-list head, here row 1. The cases move it past the rows, onto live
    // row 0, or into a table emptied of rows.
    PutLE(img, kDef + 8, 2);
    PutLE(img, kDef + 12, 1);
    const char* names[] = {"A", "B", "QVDBHeaderLastColumn"};
    const char* codes[] = {"LW", "LW", "RE"};
    for (std::size_t c = 0; c < 3; ++c) {
        PutName(img, kCols + 48 * c, names[c]);
        img[kCols + 48 * c + 0x1F] = static_cast<std::uint8_t>(codes[c][0]);
        img[kCols + 48 * c + 0x20] = static_cast<std::uint8_t>(codes[c][1]);
        // The two LW columns are 4 bytes each, and the closing column has size 0.
        PutLE(img, kCols + 48 * c + 0x21, c < 2 ? 4 : 0);
    }
    PutLE(img, kData + 4, 64);
    PutHex(img, kSlots + 10, "FF FF FF FF  FF FF FF FF  00 00 00 00  00 00  2A 00 00 00");
    PutHex(img, kSlots + 32 + 10, "FE FF FF FF  FF FF FF FF");
    return img;
}

// Each load gets its own fresh folder, so no case sees another's file.
std::int32_t LoadImage(const Bytes& img, std::int32_t* tables = nullptr) {
    const std::string file = FreshDir() + "D.KYRDB";
    WriteFileBytes(file, img);
    tcQVDB db(file, "");
    const std::int32_t rc = db.Load();
    if (tables) *tables = db.TableCount();
    if (rc != 0) {
        // A refused load must leave Modified false, or a later save would write over the damaged
        // file.
        EXPECT_FALSE(db.Modified) << "a refused file must not be saved over";
    }
    return rc;
}

} // namespace

TEST(DamagedFile, SoundImageLoads) {
    // Starting at -1 shows whether the load reported a table count at all.
    std::int32_t tables = -1;
    EXPECT_EQ(0, LoadImage(SoundImage(), &tables));
    EXPECT_EQ(1, tables);
}

TEST(DamagedFile, RefusedWithCodeAndNoTables) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"shorter than the header", [](Bytes& b) { b.resize(100); }},
        {"magic zeroed: a save in place that did not finish", [](Bytes& b) { PutLE(b, 0, 0); }},
        {"cut inside the directory", [](Bytes& b) { b.resize(kCols + 20); }},
        {"cut inside the row slots", [](Bytes& b) { b.resize(kSlots + 40); }},
        {"directory offset behind the end", [](Bytes& b) { PutLE(b, 0x32, 0x100000); }},
        {"data offset behind the end", [](Bytes& b) { PutLE(b, 0x36, 0xFFFFFFF0); }},
        {"table count the file cannot hold", [](Bytes& b) { PutLE(b, 0x2E, 0x7FFFFFFF); }},
        {"huge column count", [](Bytes& b) { PutLE(b, kDef + 4, 0x40000000); }},
        {"1026 columns", [](Bytes& b) { PutLE(b, kDef + 4, 1026); }},
        {"unknown type code", [](Bytes& b) { PutHex(b, kCols + 0x1F, "5A 5A"); }},
        {"directory kind 1", [](Bytes& b) { PutLE(b, kDir + 0x1F, 1); }},
        {"field outside the row", [](Bytes& b) { PutHex(b, kCols + 48 + 0x1F, "43 48"); PutLE(b, kCols + 48 + 0x21, 9); }},
        {"huge record size", [](Bytes& b) { PutLE(b, kDir + 0x23, 0xFFFFFFF0); }},
        {"data size not whole slots", [](Bytes& b) { PutLE(b, kData + 4, 63); }},
        {"data size beyond the file", [](Bytes& b) { PutLE(b, kData + 4, 0x7FFFFFE0); }},
        {"free-list head past the rows", [](Bytes& b) { PutLE(b, kDef + 12, 2); }},
        {"free-list head on a live row", [](Bytes& b) { PutLE(b, kDef + 12, 0); }},
        {"free-list head in a table without rows", [](Bytes& b) { PutLE(b, kData + 4, 0); }},
        {"link past the rows", [](Bytes& b) { PutLE(b, kSlots + 32 + 14, 7); }},
        {"free list in a circle", [](Bytes& b) { PutLE(b, kSlots + 32 + 14, 1); }},
    };
    for (const Case& c : cases) {
        // Every case damages a fresh sound image, so exactly one defect is tested at a time.
        Bytes img = SoundImage();
        c.damage(img);
        std::int32_t tables = -1;
        EXPECT_EQ(tcQVDB::kDamagedFile, LoadImage(img, &tables)) << c.what;
        // A refused file must also leave no half-built tables in the database.
        EXPECT_EQ(0, tables) << c.what;
    }
}
