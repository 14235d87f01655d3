/*
 * Cuts a binary trace file into records and picks the event number and items out of each.
 * tracedRecords does the cutting and joining; tracedEvents and tracedBytes both start from its
 * list and skip the same six bytes before the event number. A reader whose ok() turns false ends
 * the loops, so a cut-off file still gives its earlier records.
 */
#include "tests/support/driver_trace.h"

#include "platform/kernel/bytes.h"

#include <fstream>

namespace lumaris::test {

namespace {

/// The data of each record from the header to the zero word behind the newest, read across its pieces.
std::vector<std::string> tracedRecords(const std::filesystem::path& file)
{
    std::ifstream input{file, std::ios::binary};
    const std::string contents{std::istreambuf_iterator<char>{input}, {}};
    ByteReader reader{asBytes(contents)};
    reader.skip(12);
    std::vector<std::string> records;
    for (;;) {
        std::string data;
        u16 word = 0;
        do {
            word = reader.readU16();
            // The low 15 bits are the length of the piece and the top bit says that another
            // follows: 0x8005 and later 0x0003 make one record of 8 bytes.
            const Bytes piece = reader.readBytes(word & 0x7FFF);
            data.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        } while ((word & 0x8000) != 0 && reader.ok());
        // A zero word leaves data empty and so ends the list. A record that breaks off is dropped.
        if (!reader.ok() || data.empty())
            return records;
        records.push_back(std::move(data));
    }
}

std::string textOf(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::vector<std::pair<u16, std::string>> tracedEvents(const std::filesystem::path& file)
{
    std::vector<std::pair<u16, std::string>> events;
    for (const std::string& data : tracedRecords(file)) {
        ByteReader record{asBytes(data)};
        record.skip(6);
        const u16 event = record.readU16();
        const u16 kind = record.readU16();
        const u16 length = record.readU16();
        const Bytes label = record.readBytes(length);
        // Only kind 1 has a length and bytes here; for other kinds the two reads above mean
        // nothing and are ignored.
        events.emplace_back(event, kind == 1 ? textOf(label) : std::string{});
    }
    return events;
}

std::vector<std::pair<u16, std::vector<std::string>>> tracedBytes(const std::filesystem::path& file)
{
    std::vector<std::pair<u16, std::vector<std::string>>> records;
    for (const std::string& data : tracedRecords(file)) {
        ByteReader record{asBytes(data)};
        record.skip(6);
        auto& [event, items] = records.emplace_back(record.readU16(), std::vector<std::string>{});
        while (record.ok() && !record.atEnd()) {
            const u16 kind = record.readU16();
            if (kind == 0) {
                // A number takes four bytes after its kind word and has no length.
                record.skip(4);
            } else if (kind == 1) {
                items.push_back(textOf(record.readBytes(record.readU16())));
            } else {
                // A list: its elements, each after a kind word but the first, end on a length of 0.
                for (u16 length = record.readU16(); record.ok() && length != 0; length = record.readU16()) {
                    // Skips the element and then the kind word of the next, so that the loop reads
                    // a length again.
                    record.skip(length);
                    record.skip(2);
                }
            }
        }
    }
    return records;
}

} // namespace lumaris::test
