/*
 * Turns the device lines of the system profile into a list of entries, and that list into
 * fixed-width bytes. SdsQueryDevices takes both steps, listedDevices and then encodeDeviceList,
 * and hands the bytes out in a segment; decodeDeviceList is the way back for a reader of such
 * bytes. Nothing is kept between calls, so each query reads the profile afresh.
 */
#include "outside/input-devices/spool_devices.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/text.h"

#include <cstring>

namespace lumaris {
namespace {

constexpr size_t kHeaderSize = 4;
// Both widths count the closing NUL: 33 and 46, which with the four u16 fields before them make
// the 87 bytes of an entry.
constexpr size_t kTitleWidth = SplDevEntry::kLongestTitle + 1;
constexpr size_t kNameWidth = SplDevEntry::kLongestName + 1;

// Cuts the text one short of the width, so a NUL always ends the field: a title of 40 characters
// keeps its first 32.
void writePadded(ByteWriter& out, std::string_view text, size_t width)
{
    std::string field{text.substr(0, width - 1)};
    field.resize(width, '\0');
    out.writeText(field);
}

// Needs exactly five parts, so a comma within a title drops the line. "5,3,0,Fax,FAXQ" gives id 5,
// a fax queue, number 0, title Fax and name FAXQ.
std::optional<SplDevEntry> parseDevice(std::string_view value)
{
    const auto parts = splitText(value, ',');
    if (parts.size() != 5)
        return std::nullopt;
    const auto id = parseNumber<long>(trimmed(parts[0]));
    const auto kind = parseNumber<long>(trimmed(parts[1]));
    const auto number = parseNumber<long>(trimmed(parts[2]));
    if (!id || !kind || !number || *kind > 3)
        return std::nullopt;
    return SplDevEntry{0,
                       static_cast<u16>(*id),
                       static_cast<DeviceKind>(*kind),
                       static_cast<u16>(*number),
                       std::string{trimmed(parts[3])},
                       std::string{trimmed(parts[4])}};
}

} // namespace

std::vector<u8> encodeDeviceList(const std::vector<SplDevEntry>& entries)
{
    ByteWriter out;
    out.writeU16(static_cast<u16>(kHeaderSize + entries.size() * SplDevEntry::kSize));
    out.writeU16(static_cast<u16>(entries.size()));
    for (const SplDevEntry& entry : entries) {
        out.writeU16(entry.usReserved);
        out.writeU16(entry.usDeviceId);
        out.writeU16(static_cast<u16>(entry.usKind));
        out.writeU16(entry.usNumber);
        writePadded(out, entry.title, kTitleWidth);
        writePadded(out, entry.name, kNameWidth);
    }
    return out.take();
}

std::optional<std::vector<SplDevEntry>> decodeDeviceList(std::span<const u8> bytes)
{
    ByteReader in{bytes};
    const u16 size = in.readU16();
    const u16 count = in.readU16();
    // Size and count must agree: two entries need 4 + 2 * 87 = 178. Bytes beyond the stated size
    // are ignored.
    if (!in.ok() || size > bytes.size() || size != kHeaderSize + count * SplDevEntry::kSize)
        return std::nullopt;
    std::vector<SplDevEntry> entries;
    for (u16 i = 0; i < count; ++i) {
        SplDevEntry entry;
        entry.usReserved = in.readU16();
        entry.usDeviceId = in.readU16();
        entry.usKind = static_cast<DeviceKind>(in.readU16());
        entry.usNumber = in.readU16();
        entry.title = std::string{in.readPaddedText(kTitleWidth)};
        entry.name = std::string{in.readPaddedText(kNameWidth)};
        entries.push_back(std::move(entry));
    }
    if (!in.ok())
        return std::nullopt;
    return entries;
}

std::vector<SplDevEntry> listedDevices()
{
    std::vector<SplDevEntry> entries;
    const kernel::Profile profile = kernel::Profile::system();
    if (const auto keys = profile.keys(kDeviceApplication)) {
        for (const std::string& key : *keys)
            if (const auto entry = parseDevice(profile.readText(kDeviceApplication, key)))
                entries.push_back(*entry);
    }
    return entries;
}

Code SdsQueryDevices(u16 fOptions, NotifyHandle, u16, LmsStatus* pStatus)
{
    if (!pStatus)
        return Code::NullStatus;
    if (fOptions != kSynchronous)
        return pStatus->usReturnCode = Code::BadOptions;
    *pStatus = LmsStatus{.usBlockSize = pStatus->usBlockSize, .ulLogEntry = pStatus->ulLogEntry};
    const std::vector<SplDevEntry> entries = listedDevices();
    const std::vector<u8> bytes = encodeDeviceList(entries);
    // Even an empty list has its four header bytes, so the segment is never asked for with size 0.
    // It is not freed here; the caller gets it through ulValue.
    void* reply = kernel::allocateSegment(bytes.size()).valueOr(nullptr);
    if (!reply)
        return pStatus->usReturnCode = Code::NoMemory;
    std::memcpy(reply, bytes.data(), bytes.size());
    pStatus->ulValue = toValue(reply);
    pStatus->usAux = static_cast<u16>(entries.size());
    return Code::Ok;
}

} // namespace lumaris
