/*
 * Sends escape records and image bytes to the printer, asking the device for its status before
 * each write and sending nothing when that status is bad. The records are templates inside the
 * shared control block's status array: fillTemplates lays them out, putBig16 patches the fields
 * that vary, and writeRecord picks one through kRecords and passes it to writeBytes. The status
 * query uses a buffer in the same array, so fillTemplates must have run before a record goes out.
 * Failures travel back as a Message, while the block keeps the last control's category, function
 * and answer.
 */
#include "drivers/page-printer/stream.h"

#include "drivers/page-printer/debug_log.h"

#include <array>
#include <string>
#include <vector>

namespace lumaris::printer {
namespace {

constexpr u16 kStatusCategory = 0x85;
constexpr u16 kStatusFunction = 0x67;
constexpr u16 kStatusQueryWord = 6;

namespace bit {
constexpr u8 kBaseReady = 0x10;
constexpr u8 kBaseOffline = 0x20;
constexpr u8 kBaseOfflineToo = 0x08;
constexpr u8 kExtendedReady = 0x01;
constexpr u8 kExtendedCancelled = 0x20;
constexpr u8 kExtendedCheck = 0x80;
} // namespace bit

u8* deviceStatus()
{
    return self().block->deviceStatus;
}

/// A record's fields in order with their widths; two-byte fields log as Hi and Lo, wider ones by index.
struct Field {
    std::string_view name;
    u8 width;
};

constexpr Field kEsx[] = {{"ucESX", 2}, {"ucCode", 1}, {"ucLength", 2}};
constexpr Field kWic2[] = {{"IAP.ucLength", 2},  {"IAP.ucID", 2},          {"IAP.ucXOrigin", 2},
                           {"IAP.ucYOrigin", 2}, {"IAP.ucOrientation", 2}, {"IAP.ucRefSystem", 1},
                           {"IDD.ucLength", 2},  {"IDD.ucID", 2},          {"IDD.ucFlags", 2},
                           {"IDD.ucUOM", 1},     {"IDD.ucXResolution", 2}, {"IDD.ucYResolution", 2},
                           {"IDD.ucXSize", 2},   {"IDD.ucYSize", 2}};
constexpr Field kWi2[] = {{"BS.ucID", 1},           {"BS.ucLength", 1},       {"BS.ucName", 4},
                          {"BIC.ucID", 1},          {"BIC.ucLength", 1},      {"BIC.ucFlag", 1},
                          {"ISP.ucID", 1},          {"ISP.ucLength", 1},      {"ISP.ucUOM", 1},
                          {"ISP.ucXResolution", 2}, {"ISP.ucYResolution", 2}, {"ISP.ucXSize", 2},
                          {"ISP.ucYSize", 2},       {"IEP.ucID", 1},          {"IEP.ucLength", 1},
                          {"IEP.ucCompression", 1}, {"IEP.ucRecording", 1}};
constexpr Field kWi2Data[] = {{"ImageData.ucID", 2}, {"ImageData.ucLength", 2}};
constexpr Field kWi2Es[] = {{"EIC.ucID", 1}, {"EIC.ucLength", 1}, {"ES.ucID", 1}, {"ES.ucLength", 1}};
constexpr Field kSnc[] = {{"ucCopy", 1}, {"ucCount", 1}};
constexpr Field kPpm[] = {
    {"ucParm1", 1}, {"ucParm2", 1}, {"ucPaperSource", 1}, {"ucParm4", 1}, {"ucParm5", 1}};

struct RecordSpec {
    std::string_view name;
    size_t offset;
    size_t size;
    // Leaves out the five header bytes, which kEsx describes for all records. Five plus these
    // widths must equal the size, since writeRecord takes one label per byte: SNC has 5 + 2 = 7.
    std::span<const Field> fields;
};

// writeRecord indexes this table with the Record value, so the rows must keep the enum's order:
// Record::Snc is 4 and finds the fifth row.
const RecordSpec kRecords[] = {
    {"WIC2", status::kWic2, status::kWic2Size, kWic2},
    {"WI2", status::kWi2, status::kWi2Size, kWi2},
    {"WI2Data", status::kWi2Data, status::kWi2DataSize, kWi2Data},
    {"WI2ES", status::kWi2Es, status::kWi2EsSize, kWi2Es},
    {"SNC", status::kSnc, status::kSncSize, kSnc},
    {"PPM", status::kPpm, status::kPpmSize, kPpm},
    {"OpenClose", status::kOpenClose, status::kOpenCloseSize, {}},
};

/// Field labels are padded so that the values line up.
constexpr size_t kLabelWidth = 32;

// Returns one label per byte in sending order, header first. SNC gives ucESXHi, ucESXLo, ucCode,
// ucLengthHi, ucLengthLo, ucCopy and ucCount, each behind "SNC.".
std::vector<std::string> byteLabels(const RecordSpec& record)
{
    std::vector<std::string> labels;
    const auto add = [&](const Field& field) {
        const std::string base = std::string{record.name} + "." + std::string{field.name};
        if (field.width == 1)
            labels.push_back(base);
        else if (field.width == 2) {
            labels.push_back(base + "Hi");
            labels.push_back(base + "Lo");
        } else
            for (u8 part = 0; part < field.width; ++part)
                labels.push_back(base + "[" + std::to_string(part) + "]");
    };
    for (const Field& field : kEsx)
        add(field);
    for (const Field& field : record.fields)
        add(field);
    // The maximum keeps a label longer than the column whole; a plain resize would cut it.
    for (std::string& label : labels)
        label.resize(std::max(label.size(), kLabelWidth), ' ');
    return labels;
}

/// What the status bytes say, first match first.
Message judge(u8 base, u8 extended)
{
    // Readiness needs a bit from each byte and outranks the rest: base 0x10 with extended 0x21 is
    // ready although the cancelled bit is set.
    if ((base & bit::kBaseReady) != 0 && (extended & bit::kExtendedReady) != 0)
        return Message::None;
    // Base 0x20 without 0x08 is not offline and falls through to the extended bits.
    if ((base & bit::kBaseOffline) != 0 && (base & bit::kBaseOfflineToo) != 0)
        return (extended & bit::kExtendedReady) != 0 ? Message::PrinterOfflineReady : Message::PrinterOffline;
    if ((extended & bit::kExtendedCancelled) != 0)
        return Message::PageCancelledAtPrinter;
    if ((extended & bit::kExtendedCheck) != 0)
        return Message::PrinterCheck;
    // The base ready bit must be missing here, or the first test would have answered.
    if ((extended & bit::kExtendedReady) != 0)
        return Message::PrinterIntervention;
    return Message::PrinterNotReady;
}

// Nothing checks the room behind the pointer, so each list must be exactly as long as its record.
void put(u8* bytes, std::initializer_list<u8> values)
{
    for (const u8 value : values)
        *bytes++ = value;
}

} // namespace

// The offset counts from the start of the whole status array, not of a record. A value of 203 is
// stored as 0x00, 0xCB.
void putBig16(size_t offset, u16 value)
{
    deviceStatus()[offset] = static_cast<u8>(value >> 8);
    deviceStatus()[offset + 1] = static_cast<u8>(value);
}

// The fourth and fifth byte of a record hold the length of what follows them: 0x1A in WIC2 is 26,
// and 5 + 26 makes its 31 bytes. Image sizes and data lengths start at 0 and need the page's
// values before those records are sent.
void fillTemplates(u8 (&bytes)[status::kSize])
{
    constexpr u8 kEsc = 0x1B;
    constexpr u8 kTilde = 0x7E;
    // 0x0960 is 2400 pels in ten inches.
    put(bytes + status::kWic2,
        {kEsc, kTilde, 0x28, 0x00, 0x1A, 0x00, 0x0B, 0xAC, 0x6B, 0,    0,    0, 0, 0, 0, 0xA0,
         0x00, 0x0F,   0xA6, 0xFB, 0x00, 0x00, 0x00, 0x09, 0x60, 0x09, 0x60, 0, 0, 0, 0});
    put(bytes + status::kWi2,
        {kEsc, kTilde, 0x89, 0x00, 0x18, 0x70, 0x04, 0, 0, 0, 0,    0x91, 0x01, 0xFF, 0x94,
         0x09, 0x00,   0x09, 0x60, 0x09, 0x60, 0,    0, 0, 0, 0x95, 0x02, 0x03, 0x01});
    put(bytes + status::kWi2Data, {kEsc, kTilde, 0x89, 0, 0, 0xFE, 0x92, 0, 0});
    put(bytes + status::kWi2Es, {kEsc, kTilde, 0x89, 0x00, 0x04, 0x93, 0x00, 0x71, 0x00});
    put(bytes + status::kSnc, {kEsc, kTilde, 0x33, 0x00, 0x02, 0x01, 0x01});
    put(bytes + status::kPpm, {kEsc, kTilde, 0x46, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00});
    put(bytes + status::kOpenClose, {kEsc, kTilde, 0x01, 0x00, 0x00});
    put(bytes + status::kBuffer, {static_cast<u8>(kStatusQueryWord), 0});
}

Message issueControl(u16 category, u16 function, MutableBytes parameters, MutableBytes data)
{
    ControlBlock& block = *self().block;
    // Logging comes first, so a failed log write stops the control before the device sees it.
    if (!log::value16("IOCtl category", category) || !log::value16("IOCtl function", function))
        return Message::LogWriteFailed;
    const kernel::DeviceAnswer answer = self().prn->control(category, function, parameters, data);
    // The answer is stored before it is logged and thus survives a log failure.
    block.usIOCtlFunction = function;
    block.usIOCtlCategory = category;
    block.IOCtlRC = answer;
    if (!log::value16("IOCtlRC", answer))
        return Message::LogWriteFailed;
    return answer == 0 ? Message::None : Message::PrinterNotReady;
}

Message checkStatus()
{
    ControlBlock& block = *self().block;
    // With the spooler active the device is not queried at all and counts as ready.
    if (block.fSpoolerActive != 0)
        return Message::None;
    u8* bytes = deviceStatus();
    // The query word is written afresh each time because the control may overwrite this buffer
    // with its answer.
    bytes[status::kBuffer] = static_cast<u8>(kStatusQueryWord);
    bytes[status::kBuffer + 1] = 0;
    u8 parameter = 1;
    if (const Message failure = issueControl(kStatusCategory, kStatusFunction, {&parameter, 1},
                                             {bytes + status::kBuffer, status::kBufferSize});
        failure != Message::None)
        return failure;
    if (!log::value16("Base Status", bytes[status::kBase]) ||
        !log::value16("Extended Status", bytes[status::kExtended]))
        return Message::LogWriteFailed;
    return judge(bytes[status::kBase], bytes[status::kExtended]);
}

// Log failures are ignored here, unlike in writeRecord. Sizes are logged in 16 bits, so 70,000
// bytes show as 4,464.
Message writeBytes(Bytes bytes)
{
    if (const Message failure = checkStatus(); failure != Message::None)
        return failure;
    (void)log::value16("DosWrite", static_cast<u16>(bytes.size()));
    const kernel::Transfer written = self().prn->write(bytes);
    // A short write counts as a failure even when the device reports no error.
    if (written && written.count == bytes.size()) {
        (void)log::value16("DosWrite OK", static_cast<u16>(written.count));
        return Message::None;
    }
    (void)log::value16("DosWrite failed", toNumber(written.error));
    // A second query finds the printer's own reason. If it reports ready, the write still failed,
    // so the answer must not be None.
    const Message now = checkStatus();
    return now == Message::None ? Message::PrinterNotReady : now;
}

Message writeRecord(Record which)
{
    const RecordSpec& record = kRecords[static_cast<size_t>(which)];
    const u8* bytes = deviceStatus() + record.offset;
    // Labels cost a string per byte, so they are built only for a log that is on. A log failure in
    // this loop returns before any byte of the record is sent.
    if (log::isOn()) {
        const std::vector<std::string> labels = byteLabels(record);
        for (size_t at = 0; at < record.size; ++at)
            if (!log::value16(labels[at], bytes[at]))
                return Message::LogWriteFailed;
    }
    return writeBytes({bytes, record.size});
}

} // namespace lumaris::printer
