#pragma once

// A codes database in a scratch directory, and an exchange that records the statuses
// its streams report.

#include "../streams/StreamTestFiles.h"
#include "codes/uKRLDatabase.h"
#include "exchange/KRLExchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krtest {

struct Entry {
    std::int32_t id;
    std::string name;
    std::vector<std::string> lines;
    bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
    os << e.id << " '" << e.name << "' [";
    for (const auto& l : e.lines) os << "'" << l << "' ";
    return os << "]";
}

// A text filled up with blanks to a dBase field's width.
inline std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// The message of the EExchangeError that `work` raises; "no error" when it raises none.
template <class Work>
std::string ExchangeError(Work work) {
    try {
        work();
    } catch (const kr::EExchangeError& e) {
        return e.what();
    }
    return "no error";
}
inline std::string ExportError(kr::tKRLExchange& ex, std::int32_t type) {
    return ExchangeError([&] { ex.ExportCodes(type); });
}
inline std::string ImportError(kr::tKRLExchange& ex, std::int32_t type) {
    return ExchangeError([&] { ex.ImportCodes(type); });
}

class RecordingExchange : public kr::tKRLExchange {
public:
    void StreamStatus(kr::tDBStream& Sender) override { statuses.push_back(Sender.Status); }
    std::vector<std::int32_t> statuses;
};

class ExchangeTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        ASSERT_TRUE(db.CreateDatabase(Path("Codes.KYRDB"), "secret"));
        ex.Codes = &db;
    }
    void TearDown() override {
        db.DiscardDatabase();
        ScratchDir::TearDown();
    }

    // Stores a new entry and answers its row.
    std::int32_t Add(const std::string& name, const std::string& text) {
        db.CodeID = 0;
        db.CodeName = name;
        db.CodeText.SetText(text);
        return db.WriteCode(-1);
    }

    // Exports every entry to the file and imports it back; the entries then.
    std::vector<Entry> ExportAndImport(std::int32_t type, const std::string& file) {
        ex.FileName = file;
        ex.ExportCodes(type);
        ex.ImportCodes(type);
        return Entries();
    }

    // The live entries in row order.
    std::vector<Entry> Entries() {
        std::vector<Entry> out;
        for (std::int32_t row = 0; row < db.GetCodeCount(); ++row) {
            if (!db.ReadCode(row)) continue;
            Entry e{db.CodeID, db.CodeName, {}};
            for (int i = 0; i < db.CodeText.Count(); ++i) e.lines.push_back(db.CodeText[i]);
            out.push_back(e);
        }
        return out;
    }

    kr::tcKRLDatabase db;
    RecordingExchange ex;
};

} // namespace krtest
