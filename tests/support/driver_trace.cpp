#include "tests/support/driver_trace.h"

#include "platform/kernel/bytes.h"

#include <fstream>

namespace lumaris::test {

std::vector<std::pair<u16, std::string>> tracedEvents(const std::filesystem::path& file)
{
    std::ifstream input{file, std::ios::binary};
    const std::string contents{std::istreambuf_iterator<char>{input}, {}};
    ByteReader reader{asBytes(contents)};
    reader.skip(12);
    std::vector<std::pair<u16, std::string>> events;
    for (;;) {
        std::string data;
        u16 word = 0;
        do {
            word = reader.readU16();
            const Bytes piece = reader.readBytes(word & 0x7FFF);
            data.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        } while ((word & 0x8000) != 0 && reader.ok());
        if (!reader.ok() || data.empty())
            return events;
        ByteReader record{asBytes(data)};
        record.skip(6);
        const u16 event = record.readU16();
        const u16 kind = record.readU16();
        const u16 length = record.readU16();
        const Bytes label = record.readBytes(length);
        events.emplace_back(event,
                            kind == 1 ? std::string{reinterpret_cast<const char*>(label.data()), label.size()}
                                      : std::string{});
    }
}

} // namespace lumaris::test
