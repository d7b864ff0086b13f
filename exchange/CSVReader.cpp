#include "CSVReader.h"

#include <algorithm>
#include <cstring>

namespace kr {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}

tCSVReader::tCSVReader(tSource source, char separator)
    : source_(std::move(source)), separator_(separator), buffer_(kChunk) {}

int tCSVReader::Peek() {
    if (at_ == end_) {
        if (ended_) return -1;
        at_ = 0;
        end_ = source_(buffer_.data(), buffer_.size());
        if (end_ == 0) {
            ended_ = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(buffer_[at_]);
}

std::size_t tCSVReader::LineBreakAhead() {
    const int c = Peek();
    if (c == '\n') return 1;
    if (c != '\r') return 0;
    // CR LF may lie across two pieces of the text: keep the CR and read on.
    if (at_ + 1 == end_ && !ended_) {
        buffer_[0] = '\r';
        at_ = 0;
        end_ = 1 + source_(buffer_.data() + 1, buffer_.size() - 1);
        if (end_ == 1) ended_ = true;
    }
    return at_ + 1 < end_ && buffer_[at_ + 1] == '\n' ? 2 : 1;
}

bool tCSVReader::Next(tCSVRecord& record, std::size_t maxBytes) {
    record.Fields.clear();
    record.Line = line_;
    record.Bytes = 0;
    std::string field;
    bool started = false;  // the current line holds something, so it is a record
    auto take = [&](std::size_t n) {
        record.Bytes += n;
        const std::size_t cost = (record.Fields.size() + 1) * sizeof(std::string);
        if (record.Bytes > maxBytes || cost > maxBytes - record.Bytes)
            throw ECSVRecordTooLong("line " + std::to_string(record.Line) + ": the record is longer than " +
                                    std::to_string(maxBytes) + " bytes");
    };
    // The run of bytes from the current one on up to the first of `stops`, at most to
    // the end of what is buffered.
    auto run = [&](const std::string& stops) {
        const char* from = buffer_.data() + at_;
        const char* to = buffer_.data() + end_;
        return static_cast<std::size_t>(std::find_first_of(from, to, stops.begin(), stops.end()) - from);
    };
    const std::string fieldStops = {separator_, '\r', '\n', '"'};
    // Text beside the quotes of a quoted field (a blank after the separator, say)
    // leaves no telling where the field ends: the record is not taken at all.
    auto outside = [&]() {
        throw ECSVFormatError("line " + std::to_string(record.Line) + ", field " +
                              std::to_string(record.Fields.size() + 1) + ": text outside the quotes of a quoted field");
    };
    const std::string quotedStops = "\"\r\n";

    for (int c; (c = Peek()) >= 0;) {
        if (const std::size_t br = LineBreakAhead()) {
            at_ += br;
            take(br);
            ++line_;
            if (started) break;
            record.Line = line_;  // an empty line holds no record
            continue;
        }
        started = true;
        if (c == static_cast<unsigned char>(separator_)) {
            ++at_;
            take(1);
            record.Fields.push_back(std::move(field));
            field.clear();
        } else if (c == '"' && field.empty()) {
            // A quoted field runs to the next single quote.
            ++at_;
            take(1);
            for (;;) {
                const int q = Peek();
                if (q < 0)
                    throw ECSVFormatError("line " + std::to_string(record.Line) + ": a quoted field is not closed");
                if (q == '"') {
                    if (at_ + 1 == end_) {  // the second quote of a pair may begin the next piece
                        ++at_;
                        take(1);
                        if (Peek() != '"') break;
                        ++at_;
                        take(1);
                        field += '"';
                        continue;
                    }
                    const bool doubled = buffer_[at_ + 1] == '"';
                    at_ += doubled ? 2 : 1;
                    take(doubled ? 2 : 1);
                    if (!doubled) break;
                    field += '"';
                } else if (const std::size_t br = LineBreakAhead()) {
                    take(br);
                    field.append(buffer_.data() + at_, br);
                    at_ += br;
                    ++line_;
                } else {
                    const std::size_t n = run(quotedStops);
                    take(n);
                    field.append(buffer_.data() + at_, n);
                    at_ += n;
                }
            }
            // Only the separator or the end of the line may follow the closing quote.
            const int after = Peek();
            if (after >= 0 && after != static_cast<unsigned char>(separator_) && !LineBreakAhead()) outside();
        } else if (c == '"') {
            outside();  // a quote inside a field that does not begin with one
        } else {
            const std::size_t n = std::max<std::size_t>(1, run(fieldStops));
            take(n);
            field.append(buffer_.data() + at_, n);
            at_ += n;
        }
    }
    if (!started) return false;
    record.Fields.push_back(std::move(field));
    return true;
}

std::vector<tCSVRecord> SplitCSVRecords(const std::string& text, char separator) {
    std::size_t at = 0;
    tCSVReader reader(
        [&](char* buffer, std::size_t count) {
            const std::size_t n = std::min(count, text.size() - at);
            std::memcpy(buffer, text.data() + at, n);
            at += n;
            return n;
        },
        separator);
    std::vector<tCSVRecord> records;
    for (tCSVRecord record; reader.Next(record);) records.push_back(record);
    return records;
}

}  // namespace kr
