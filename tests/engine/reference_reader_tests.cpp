// Database files exchanged with qvdb_reference.py, a reader and writer of the container
// file written on its own from the file layout: what the codes database writes must
// read there byte for byte, and what the script writes must open here.

#include "../streams/StreamTestFiles.h"
#include "codes/uKRLDatabase.h"
#include "engine/uQVDB.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

using namespace kr;
using namespace krtest;

namespace {

const std::string kScript = "/usr/bin/python3 " KR_TEST_SOURCE_DIR "/qvdb_reference.py ";

// A codes database laid out by the script: row 1 of "Key" and two rows of "KeyDaten"
// deleted, one of them holding a line of a live entry; lines out of row order.
std::string ScriptCodesPlan(bool pad) {
    std::string plan = R"({"description": "Keyroll", "version": [1, 5], "password": "abc", "header_flag": 1, "pad": PAD,
      "tables": [
        {"name": "Key", "record_size": 49,
         "columns": [["ID", "LW", 4], ["ParentID", "LW", 4], ["Key", "SC", 40]],
         "rows": [[7, 0, "Mail"], [9, 0, "gone"], [12, 0, "K\u0081che: 40 characters long, all of them!"],
                  [8, 0, ""]],
         "deleted": [1]},
        {"name": "KeyDaten", "record_size": 59,
         "columns": [["KeyID", "LW", 4], ["SatzNr", "LW", 4], ["Daten", "SC", 50]],
         "rows": [[7, 2, "third"], [9, 0, "of the deleted entry"], [7, 0, "first"], [12, 0, " "],
                  [7, 1, "old second"], [7, 1, "second"],
                  [12, 1, "\u0094 fifty characters fill the whole line of Daten..."]],
         "deleted": [4, 1]}]})";
    plan.replace(plan.find("PAD"), 3, pad ? "true" : "false");
    return plan;
}

class ReferenceFileTest : public ScratchDir {
protected:
    // The script's dump of a file; every fault it finds fails the test.
    static std::string Read(const std::string& file, const std::string& options) {
        int status = 0;
        const std::string out = RunCommand(kScript + "read '" + file + "' --fresh" + options + " 2>&1", status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    void Write(const std::string& file, const std::string& plan, const std::string& options) {
        const std::string planFile = Path("plan.json");
        std::ofstream(planFile) << plan;
        int status = 0;
        const std::string out = RunCommand(kScript + "write '" + file + "' '" + planFile + "'" + options + " 2>&1", status);
        ASSERT_EQ(status, 0) << out;
    }

    // The codes database's password in these tests and its built-in table seeds.
    static std::string CodesOptions() {
        const tKRLScrambleKeys keys;
        return " --password abc --seed Key=" + std::to_string(keys.KeySeed) + " --seed KeyDaten=" +
               std::to_string(keys.DataSeed);
    }
    static std::string Dump(const std::string& file, const std::string& more = "") {
        return Read(file, CodesOptions() + more);
    }
    void WriteWithScript(const std::string& file, const std::string& plan) {
        Write(file, plan, CodesOptions() + " --key " + std::to_string(tKRLScrambleKeys().DatabaseKey));
    }

    static void Add(tcKRLDatabase& db, const std::string& name, const std::string& text) {
        db.CodeID = 0;
        db.CodeName = name;
        db.CodeText.SetText(text);
        db.WriteCode(-1);
    }

    struct Entry {
        std::int32_t id;
        std::string name;
        std::vector<std::string> lines;
        bool operator==(const Entry&) const = default;
    };
    static std::vector<Entry> Entries(tcKRLDatabase& db) {
        std::vector<Entry> all;
        for (std::int32_t row = 0; row < db.GetCodeCount(); ++row) {
            db.ReadCode(row);
            Entry e{db.CodeID, db.CodeName, {}};
            for (int i = 0; i < db.CodeText.Count(); ++i) e.lines.push_back(db.CodeText[i]);
            all.push_back(e);
        }
        return all;
    }
    static std::vector<Entry> ScriptCodesEntries() {
        return {
            {7, "Mail", {"first", "second", "third"}},
            {-1, "", {}},
            {12, "K\x81" "che: 40 characters long, all of them!", {" ", "\x94 fifty characters fill the whole line of Daten..."}},
            {8, "", {}},
            };
    }
};

// Header, directory and data of a codes database as the file layout fixes them:
// the directory of two tables with three columns and the end marker takes
// 2 x (64 + 32 + 4 x 48) = 576 bytes behind the 128-byte header, so the data starts
// at 704; the file is 2048 bytes, more than its content; deleted rows keep their data and form the free list, the last deleted first.
TEST_F(ReferenceFileTest, ScriptReadsWhatTheCodesDatabaseWrote) {
    const std::string file = Path("codes.KYRDB");
    {
        tcKRLDatabase db;
        ASSERT_TRUE(db.CreateDatabase(file, "abc"));
        Add(db, "Mail", "user\r\npw");
        Add(db, "K\x81" "che", "a\r\n\r\nc\x94");  // code page 850: u and o with diaeresis
        Add(db, "Bank", "1234\r\n5678");
        Add(db, "Post", "p");
        db.DeleteCode(2);
        ASSERT_TRUE(db.CloseDatabase());
    }
    EXPECT_EQ(Dump(file),
              "description 'Keyroll'\n"
              "version 1.5\n"
              "tables 2 dir 128 data 704\n"
              "key 1261411923 check 88209 flag 1\n"  // 0x4B2F9E53, the built-in key
              "table 'KEY' recsize 49 rows 4 free 2\n"
              "  column 0 'ID' LW size 4 offset 0 counter 0\n"
              "  column 1 'ParentID' LW size 4 offset 4 counter 0\n"
              "  column 2 'Key' SC size 40 offset 8 counter 0\n"
              "  column 3 'QVDBHeaderLastColumn' end size 0 offset 49 counter 0\n"
              "  free list 2\n"
              "  row 0 live ID=1 ParentID=0 Key='Mail'\n"
              "  row 1 live ID=2 ParentID=0 Key='K\\x81che'\n"
              "  row 2 deleted(-2,-1) ID=3 ParentID=0 Key='Bank'\n"
              "  row 3 live ID=4 ParentID=0 Key='Post'\n"
              "table 'KEYDATEN' recsize 59 rows 8 free 6\n"
              "  column 0 'KeyID' LW size 4 offset 0 counter 0\n"
              "  column 1 'SatzNr' LW size 4 offset 4 counter 0\n"
              "  column 2 'Daten' SC size 50 offset 8 counter 0\n"
              "  column 3 'QVDBHeaderLastColumn' end size 0 offset 59 counter 0\n"
              "  free list 6 5\n"
              "  row 0 live KeyID=1 SatzNr=0 Daten='user'\n"
              "  row 1 live KeyID=1 SatzNr=1 Daten='pw'\n"
              "  row 2 live KeyID=2 SatzNr=0 Daten='a'\n"
              "  row 3 live KeyID=2 SatzNr=1 Daten=' '\n"
              "  row 4 live KeyID=2 SatzNr=2 Daten='c\\x94'\n"
              "  row 5 deleted(6,-1) KeyID=3 SatzNr=0 Daten='1234'\n"
              "  row 6 deleted(-2,5) KeyID=3 SatzNr=1 Daten='5678'\n"
              "  row 7 live KeyID=4 SatzNr=0 Daten='p'\n");
}

// A file laid out by the script opens through the codes database: deleted rows of
// either table belong to no entry, lines come in line-number order whatever their
// rows, and saving it again keeps every byte the script checks.
TEST_F(ReferenceFileTest, CodesDatabaseReadsWhatTheScriptWrote) {
    for (const bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "padded to 2048 bytes" : "as long as its content");
        const std::string file = Path(pad ? "padded.KYRDB" : "short.KYRDB");
        WriteWithScript(file, ScriptCodesPlan(pad));
        const std::string before = Dump(file, pad ? "" : " --unpadded");

        tcKRLDatabase db;
        ASSERT_TRUE(db.OpenDatabase(file, "abc"));
        EXPECT_EQ(Entries(db), ScriptCodesEntries());
        ASSERT_TRUE(db.CloseDatabase());  // loaded tables mark it modified: the file is written again

        // The engine does not read the version back and the codes database sets it only
        // in a new file; everything else stays as the script wrote it.
        std::string after = before;
        after.replace(after.find("version 1.5"), 11, "version 0.0");
        EXPECT_EQ(Dump(file), after);
    }
}

// Bytes that a reader ignores may hold anything: the magic and format bytes, every
// reserved run, the kind and row count of a table definition and a block's table
// number. Offsets in the script's file: directory entries at 128 and 416, their table
// definitions 64 bytes on, the first column definition 32 bytes further; the "Key"
// block at 704 (after 576 bytes of directory), its first slot at 720.
TEST_F(ReferenceFileTest, BytesTheReaderIgnoresMayHoldAnything) {
    const std::string file = Path("noisy.KYRDB");
    WriteWithScript(file, ScriptCodesPlan(true));
    PatchBytes(file, 0, Ascii("XXXX") + Hex("FF FF FF"));
    PatchBytes(file, 0x43, Bytes(61, 0xAA));
    PatchBytes(file, 128 + 0x27, Bytes(25, 0xAA));
    PatchBytes(file, 192, Hex("05000000"));         // kind
    PatchBytes(file, 192 + 8, Hex("63000000"));     // row count 99
    PatchBytes(file, 192 + 0x10, Bytes(16, 0xAA));
    PatchBytes(file, 224 + 0x29, Bytes(7, 0xAA));
    PatchBytes(file, 416 + 64 + 32 + 48 + 0x29, Bytes(7, 0xAA));
    PatchBytes(file, 704, Hex("07000000"));         // table number
    PatchBytes(file, 704 + 8, Bytes(8, 0xAA));
    PatchBytes(file, 720 + 18, Bytes(6, 0xAA));

    tcKRLDatabase db;
    ASSERT_TRUE(db.OpenDatabase(file, "abc"));
    EXPECT_EQ(Entries(db), ScriptCodesEntries());
}

// Keys at the 32-bit limits and fields laid out behind "ST", "SC" and the 11-byte
// "CU": each key pair scrambles the three text columns with other key bytes (a
// database key of -2^31 with column key 0; column places whose seed sum is odd and
// negative, or the largest odd value and then wraps to -2^31).
struct KeyCase {
    std::int32_t databaseKey;
    std::int32_t seed;
};
const KeyCase kKeyCases[] = {
    {0, 0}, {-7, -5}, {INT_MIN, -2}, {INT_MAX, INT_MAX - 2}, {0x4B2F9E53, 0x1D6A3C87},
};

// Table "Edge": N LA @0, S ST 10 @4, A SC 5 @15, B SC 5 @21, C CU @27, D SC 3 @38, two
// bytes behind the columns; rows written with N 0 and 99, which the counter replaces.
const char* const kEdgeColumns = R"([["N", "LA", 4, 2], ["S", "ST", 10], ["A", "SC", 5], ["B", "SC", 5], ["C", "CU", 11], ["D", "SC", 3]])";
const char* const kEdgeRows = R"([[1, "hello", "abcde", "", "00000000000000C0FF3F77", "xyz"],
                                  [2, "", "\u00ff\u0000\u0001", "Zz", "000000000000 0080FDBF00", "\u0080"]])";
const char* const kEdgeDump =
    "table 'EDGE' recsize 44 rows 2 free -1\n"
    "  column 0 'N' LA size 4 offset 0 counter 2\n"
    "  column 1 'S' ST size 10 offset 4 counter 0\n"
    "  column 2 'A' SC size 5 offset 15 counter 0\n"
    "  column 3 'B' SC size 5 offset 21 counter 0\n"
    "  column 4 'C' CU size 11 offset 27 counter 0\n"
    "  column 5 'D' SC size 3 offset 38 counter 0\n"
    "  column 6 'QVDBHeaderLastColumn' end size 0 offset 42 counter 0\n"
    "  free list empty\n"
    "  row 0 live N=1 S='hello' A='abcde' B='' C=1.5 D='xyz'\n"
    "  row 1 live N=2 S='' A='\\xff\\x00\\x01' B='Zz' C=-0.25 D='\\x80'\n";

std::string EdgeHead(const KeyCase& k) {
    // The directory takes 64 + 32 + 7 x 48 = 432 bytes; "pw" checks as (2 + 112 + 119)^2.
    return "description ''\nversion 0.0\ntables 1 dir 128 data 560\nkey " + std::to_string(k.databaseKey) +
           " check 54289 flag 0\n";
}

TEST_F(ReferenceFileTest, ColumnTypesAndKeysAtTheLimitsMatchTheScript) {
    for (const KeyCase& k : kKeyCases) {
        SCOPED_TRACE("database key " + std::to_string(k.databaseKey) + ", seed " + std::to_string(k.seed));
        const std::string seed = " --seed Edge=" + std::to_string(k.seed);

        // Written here, read by the script.
        const std::string ours = Path("ours" + std::to_string(k.databaseKey) + ".KYRDB");
        {
            tcQVDB db(ours, "pw");
            db.ScrambleKey = k.databaseKey;
            ASSERT_EQ(db.Load(), 0);
            auto* t = dynamic_cast<tcQVDBTable*>(db.GetTable(db.OpenTable(0, "Edge", 44)));
            t->ScrambleSeed = k.seed;
            t->Header->AddColumn("N", qtLA, 4);
            t->Header->AddColumn("S", qtST, 10);
            t->Header->AddColumn("A", qtSC, 5);
            t->Header->AddColumn("B", qtSC, 5);
            t->Header->AddColumn("C", qtCU, 0);
            t->Header->AddColumn("D", qtSC, 3);
            Bytes first = Hex("00000000 05 68656C6C6F 0000000000 05 6162636465 00 0000000000"
                              "00000000000000C0FF3F77 03 78797A AB CD");
            Bytes second = Hex("63000000 00 0000000000 0000000000 03 FF0001 0000 02 5A7A 000000"
                               "0000000000000080FDBF00 01 80 0000 AB CD");
            ASSERT_EQ(first.size(), 44u);
            ASSERT_EQ(second.size(), 44u);
            t->Append(first.data());
            t->Append(second.data());
            ASSERT_EQ(db.Save(), 0);
        }
        EXPECT_EQ(Read(ours, " --password pw" + seed), EdgeHead(k) + kEdgeDump);

        // Written by the script, read here; the counter goes on from the stored value.
        const std::string theirs = Path("theirs" + std::to_string(k.databaseKey) + ".KYRDB");
        Write(theirs,
              std::string(R"({"password": "pw", "tables": [{"name": "Edge", "record_size": 44, "columns": )") +
                  kEdgeColumns + R"(, "rows": )" + kEdgeRows + "}]}",
              " --key " + std::to_string(k.databaseKey) + seed);
        tcQVDB db(theirs, "pw");
        ASSERT_EQ(db.Load(), 0);
        EXPECT_EQ(db.ScrambleKey, k.databaseKey);
        auto* t = dynamic_cast<tcQVDBTable*>(db.GetTable(db.IndexOfTable("EDGE")));
        ASSERT_NE(t, nullptr);
        t->ScrambleSeed = k.seed;
        const std::vector<std::vector<Variant>> rows = {
            {Variant::FromUInt32(1), Variant::FromString("hello"), Variant::FromString("abcde"),
             Variant::FromString(""), Variant::FromReal80(1.5L), Variant::FromString("xyz")},
            {Variant::FromUInt32(2), Variant::FromString(""), Variant::FromString(std::string("\xff\x00\x01", 3)),
             Variant::FromString("Zz"), Variant::FromReal80(-0.25L), Variant::FromString("\x80")},
        };
        for (std::int32_t r = 0; r < 2; ++r) {
            t->GoTo(r);
            for (std::int32_t c = 0; c < 6; ++c)
                EXPECT_EQ(t->GetFieldValue(c), rows[r][c]) << "row " << r << " column " << c;
        }
        Bytes third(44, 0);
        EXPECT_EQ(t->Append(third.data()), 2);
        t->GoTo(2);
        EXPECT_EQ(t->GetFieldValue(0), Variant::FromUInt32(3));
    }
}

} // namespace
