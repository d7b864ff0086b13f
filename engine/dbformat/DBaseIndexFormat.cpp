/*
 * Reads the tag list of a dBase IV index directory. ReadMdxTags checks the header with
 * DecodeMdxHeader, then for each tag entry decodes it and reads the tag header page it points at.
 * It builds a TMdxTag from both and hands it to a callback. The stream's size is compared before
 * every read, so a truncated directory raises EStreamError naming the part it ends inside.
 */
#include "DBaseIndexFormat.h"

#include "engine/dbformat/DBFieldType.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/BoundedString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace kr {

std::int32_t DecodeMdxHeader(const std::uint8_t in[kMdxHeaderSize], const std::string& baseName) {
    // Byte 26 must equal the 32-byte entry size that the loop below steps by. The tag count is
    // read little-endian at byte 28.
    if (in[0] != 2 || in[26] != kMdxTagEntrySize) return -1;
    if (ZeroTerminated(in + 4, kMdxHeaderSize - 4) != baseName) return -1;
    return GetLE16(in + 28);
}

TMdxTagEntry DecodeMdxTagEntry(const std::uint8_t in[kMdxTagEntrySize]) {
    TMdxTagEntry e;
    e.page = GetLE32(in);
    e.name = ZeroTerminated(in + 4, 11);
    // The key format stays 1 unless byte 15 is zero.
    if (in[15] == 0x00) e.keyFormat = 0;
    return e;
}

TMdxTagHeader DecodeMdxTagHeader(const std::uint8_t in[kMdxTagHeaderSize]) {
    TMdxTagHeader h;
    switch (in[9]) {
    case 'C': h.keyType = dftText; break;
    case 'N': h.keyType = dftNumber; break;
    case 'D': h.keyType = dftDate; break;
    default: break;
    }
    h.unique = in[23] != 0;
    // The key expression takes at most 255 bytes from offset 24. The second expression likewise
    // starts at 763, where the cap 1025 - 763 = 262 still leaves it at 255.
    h.keyExpression = ZeroTerminated(in + 24, std::min<std::size_t>(255, kMdxTagHeaderSize - 24));
    h.secondExpression = ZeroTerminated(in + 763, std::min<std::size_t>(255, kMdxTagHeaderSize - 763));
    return h;
}

std::int64_t MdxPageOffset(std::uint32_t page) {
    return static_cast<std::int64_t>(page) * kMdxPageSize;
}

void ReadMdxTags(TStream& s, const std::string& baseName, const std::string& label,
                 const std::function<bool(const TMdxTag&)>& add) {
    const std::int64_t size = s.Size();
    std::vector<std::uint8_t> header(kMdxHeaderSize);
    if (size < static_cast<std::int64_t>(kMdxHeaderSize))
        throw EStreamError(label + " is " + std::to_string(size) + " bytes long, shorter than its " +
                           std::to_string(kMdxHeaderSize) + "-byte header.");
    s.SetPosition(0);
    s.ReadBuffer(header.data(), header.size());
    const std::int32_t count = DecodeMdxHeader(header.data(), baseName);
    if (count < 0) return;
    std::vector<std::uint8_t> tagHeader(kMdxTagHeaderSize);
    std::int64_t entryPos = kMdxHeaderSize;
    // Entry n, counted from 0, lies at 544 + 32n, so the third entry lies at 608.
    for (std::int32_t n = 0; n < count; ++n, entryPos += kMdxTagEntrySize) {
        const std::string entryName = "tag entry " + std::to_string(n + 1) + " of " + std::to_string(count);
        if (size < entryPos + static_cast<std::int64_t>(kMdxTagEntrySize))
            throw EStreamError(label + " ends inside its " + entryName + ".");
        std::uint8_t entryBytes[kMdxTagEntrySize];
        s.SetPosition(entryPos);
        s.ReadBuffer(entryBytes, sizeof entryBytes);
        const TMdxTagEntry entry = DecodeMdxTagEntry(entryBytes);
        const std::int64_t page = MdxPageOffset(entry.page);
        // A tag header at page 2 starts at 1024 and needs a file of at least 2049 bytes. This
        // check and the read happen even for unnamed entries, which are skipped only afterwards.
        if (size < page + static_cast<std::int64_t>(kMdxTagHeaderSize))
            throw EStreamError(label + " ends inside the tag header of its " + entryName + " (page " +
                               std::to_string(entry.page) + ").");
        s.SetPosition(page);
        s.ReadBuffer(tagHeader.data(), tagHeader.size());
        if (entry.name.empty()) continue;
        const TMdxTagHeader h = DecodeMdxTagHeader(tagHeader.data());
        TMdxTag tag;
        tag.name = entry.name;
        tag.keyType = h.keyType;
        tag.keyFormat = entry.keyFormat;
        tag.unique = h.unique;
        tag.keyParts = SplitString(h.keyExpression, '+');
        tag.secondExpression = ReplaceChar(h.secondExpression, '.', ' ');
        // A false answer from add, such as from a full index list, ends the reading without an
        // error.
        if (!add(tag)) return;
    }
}

} // namespace kr
