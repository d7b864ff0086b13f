#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kr {

class tcQVDB;
class tcQVDBTableAbstract;
class tcQVDBFileStream;

// The database's tables under their upper-cased names, in the order they were
// added. The list owns its tables and drives the writing and reading of the
// directory and the data blocks.
class tcQVDBTableList {
public:
    static constexpr std::int32_t kKindRecordTable = 0;
    static constexpr std::int32_t kKindExternalTable = 2;

    explicit tcQVDBTableList(tcQVDB* database);
    ~tcQVDBTableList();
    tcQVDBTableList(const tcQVDBTableList&) = delete;
    tcQVDBTableList& operator=(const tcQVDBTableList&) = delete;

    tcQVDB* DB;

    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    // Sets the database's Modified, creates a table of the kind and appends it under
    // the upper-cased name; answers its position, or -1 (nothing added) for a kind
    // that has no table class.
    std::int32_t AddTable(std::int32_t kind, const std::string& name, std::int32_t recordSize);
    std::int32_t IndexOfTable(const std::string& name) const;
    void GetTable(std::int32_t index, tcQVDBTableAbstract*& table, std::string& name) const;
    tcQVDBTableAbstract* Table(std::int32_t index) const;
    const std::string& Name(std::int32_t index) const;
    void Delete(std::int32_t index);
    // Deletes every table, from the last to the first.
    void Clear();

    // 0, or -3 on a short write.
    std::int32_t WriteDirectory(tcQVDBFileStream& stream);
    // 0, or tcQVDB::kDamagedFile.
    std::int32_t ReadDirectory(std::int32_t count, tcQVDBFileStream& stream);
    std::int32_t WriteData(tcQVDBFileStream& stream);
    std::int32_t ReadData(tcQVDBFileStream& stream);

private:
    struct Entry {
        std::string name;
        std::unique_ptr<tcQVDBTableAbstract> table;
    };
    std::vector<Entry> entries_;
};

} // namespace kr
