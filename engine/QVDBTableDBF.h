#pragma once

#include "engine/QVDBTable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kr {

class tcDBase;

// The external table kind: a table of the table list whose rows would live in a
// dBase table file instead of the container. It keeps no rows and no data in the
// container; the row operations it does not provide end the program with runtime
// error 210.
class tcQVDBTableDBF : public tcQVDBTableAbstract {
public:
    tcQVDBTableDBF(tcQVDBTableList* TableList, std::int32_t RecordSize);
    ~tcQVDBTableDBF() override;

    std::unique_ptr<tcDBase> DBase;
    std::int32_t RecordLength;

    std::int32_t RecordSize() override;
    // Always 0.
    std::int32_t RecordCount() override;
    // Binds the table to its dBase file, once: opens an existing table or creates a
    // header-only one. Later calls change nothing.
    void SetExternalFile(const std::string& name) override;
    // An empty block header, so that the tables behind this one still read back.
    std::int32_t WriteData(tcQVDBFileStream& stream) override;
    // Reads nothing into the table; a block of another writer is stepped over.
    std::int32_t ReadData(tcQVDBFileStream& stream, std::uint32_t size) override;
    std::int32_t Kind() const override { return 2; }

    // The dBase table's status handler: nothing to report.
    void DBaseStatus(tcDBase& Sender);
};

} // namespace kr
