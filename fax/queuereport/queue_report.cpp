/*
 * Asks the queue library for one list after another, decodes the fixed-layout bytes of the records
 * and hands finished text to an output callback. printQueueReport drives the reading and passes
 * record bytes to formatQueueRecord, which unpacks them into a QueueRecord before building either
 * a single line or a labelled block. Both shapes take their dates from queueTimeText, whose text
 * carries its own line end. Nothing is kept between calls; the count that the library fills in for
 * a list, handed back to it at the following read, is what steers the loop.
 */
#include "fax/queuereport/queue_report.h"

#include "platform/kernel/bytes.h"
#include "platform/kernel/text.h"

#include <array>
#include <chrono>

namespace lumaris::fax {
namespace {

// Eight hours behind UTC, -28,800 seconds, applied to every time alike whatever the season.
constexpr i64 kZoneOffsetSeconds = -8 * 60 * 60;
constexpr size_t kFacilitiesSize = 34;
// Length of what queueTimeText returns without its line end: 10 for day, month and date, 9 for the
// clock with its space, 5 for the year with its space. It must change along with that format.
constexpr size_t kTimeTextWidth = 24;

// The four capability groups lie inside the sent facilities area, and a group shows only while the
// facilities bytes stop short of it.
struct CapabilityGroup {
    const char* name;
    i16 offset; ///< within the facilities area
    // Separator written behind the group. The last group carries the line end.
    const char* after;
};
// Offsets must stay ascending, with the line end on the last entry: if an earlier group shows, the
// later ones show too, so the line gets closed. Four bytes are read at each offset, and the last
// group, 30 to 33, just fills the 34-byte area.
constexpr std::array kCapabilityGroups{
    CapabilityGroup{"SDIS", 18, " "},
    CapabilityGroup{"RDCS", 22, " "},
    CapabilityGroup{"SDCS", 26, " "},
    CapabilityGroup{"RDIS", 30, "\n"},
};

enum class ListType : i16 { Pending = 1 };

struct ListToRead {
    i16 number;
    const char* name;
};
// Entries stand in printing order, not number order. The number goes to the library and the name
// into the list's heading.
constexpr std::array kLists{ListToRead{2, "received"}, ListToRead{1, "pend"}, ListToRead{3, "sent"}};

using Facilities = std::array<u8, kFacilitiesSize>;

// Decoded copy of one record. Texts are owned strings, so they stay valid when the bytes they came
// from are overwritten. The two facilities lengths are kept as found in the record and may be
// negative or larger than the area, so they need checking before use as a bound.
struct QueueRecord {
    u32 previous, current, next;
    i16 listType;
    u16 recordControl;
    std::string userId;
    u32 timeStamp;
    i16 priority, messageType, operation, control;
    u32 security;
    i16 notification;
    u32 retryTime;
    i16 retryStrategy, retryCount, retryDelay;
    std::string phoneNumber;
    i16 setSpeed;
    std::string modemId;
    u8 versionMajor, versionMinor;
    i16 protocol;
    std::string sendCsid;
    Facilities sentFacilities;
    i16 sentFacilitiesLength;
    std::string header;
    i16 transmissionControl, numberOfCalls, carrierTimeout;
    std::string sendFileName;
    i16 sendFileType;
    std::string coverName;
    std::string receivedFileName;
    i16 receivedFileType;
    u32 submitTime;
    i16 submitRetries;
    u32 completionTime;
    i16 completionRetries;
    std::string receivedCsid;
    Facilities receivedFacilities;
    i16 receivedFacilitiesLength;
    i16 itemsSent, itemsReceived, duration, messageSpeed, signalStrength, signalQuality, lineNoise;
    i16 errorStatus;
};

// A text ends at its first NUL or at the end of its field, whichever comes first.
std::string text(ByteReader& in, size_t width)
{
    return std::string{in.readPaddedText(width)};
}

Facilities facilities(ByteReader& in)
{
    Facilities bytes{};
    in.readInto(bytes);
    return bytes;
}

// The order and width of these reads are the record's layout. Fields follow each other without
// alignment gaps, 516 bytes in all; timeStamp, for example, starts at byte 50, after 16 bytes of
// numbers and the 34-byte user id. Dropping, adding or resizing one read shifts every field behind
// it.
QueueRecord readRecord(Bytes bytes)
{
    ByteReader in{bytes};
    QueueRecord r{};
    r.previous = in.readU32();
    r.current = in.readU32();
    r.next = in.readU32();
    r.listType = in.readI16();
    r.recordControl = in.readU16();
    r.userId = text(in, 34);
    r.timeStamp = in.readU32();
    r.priority = in.readI16();
    r.messageType = in.readI16();
    r.operation = in.readI16();
    r.control = in.readI16();
    r.security = in.readU32();
    r.notification = in.readI16();
    r.retryTime = in.readU32();
    r.retryStrategy = in.readI16();
    r.retryCount = in.readI16();
    r.retryDelay = in.readI16();
    r.phoneNumber = text(in, 22);
    r.setSpeed = in.readI16();
    r.modemId = text(in, 32);
    r.versionMajor = in.readU8();
    r.versionMinor = in.readU8();
    r.protocol = in.readI16();
    r.sendCsid = text(in, 22);
    r.sentFacilities = facilities(in);
    r.sentFacilitiesLength = in.readI16();
    r.header = text(in, 26);
    r.transmissionControl = in.readI16();
    r.numberOfCalls = in.readI16();
    r.carrierTimeout = in.readI16();
    r.sendFileName = text(in, 66);
    r.sendFileType = in.readI16();
    r.coverName = text(in, 66);
    r.receivedFileName = text(in, 66);
    r.receivedFileType = in.readI16();
    r.submitTime = in.readU32();
    r.submitRetries = in.readI16();
    r.completionTime = in.readU32();
    r.completionRetries = in.readI16();
    r.receivedCsid = text(in, 22);
    r.receivedFacilities = facilities(in);
    r.receivedFacilitiesLength = in.readI16();
    r.itemsSent = in.readI16();
    r.itemsReceived = in.readI16();
    r.duration = in.readI16();
    r.messageSpeed = in.readI16();
    r.signalStrength = in.readI16();
    r.signalQuality = in.readI16();
    r.lineNoise = in.readI16();
    r.errorStatus = in.readI16();
    return r;
}

// The queue's length word may say anything up to 32,767; no more than the area holds is shown.
std::string facilitiesHex(const Facilities& bytes, i16 length)
{
    std::string hex;
    // The sign is tested before the cast, since a negative length would turn into a huge size_t
    // and show the whole area. A length of -1 shows nothing, 12 shows 12 bytes and 40 shows 34.
    const size_t shown = length <= 0 ? 0 : std::min(static_cast<size_t>(length), bytes.size());
    for (size_t i = 0; i < shown; ++i)
        hex += formatText("%02X ", bytes[i]);
    return hex;
}

std::string capabilityGroups(const QueueRecord& r)
{
    std::string groups;
    for (const CapabilityGroup& group : kCapabilityGroups) {
        // With a length of 20, SDIS at 18 is skipped and the groups at 22, 26 and 30 are shown. A
        // length of 0 shows all four; from 30 upwards the result is empty, without even a line
        // end.
        if (r.sentFacilitiesLength >= group.offset)
            continue;
        const u8* b = &r.sentFacilities[static_cast<size_t>(group.offset)];
        groups += formatText("%s: [%02x %02x %02x %02x]%s", group.name, b[0], b[1], b[2], b[3], group.after);
    }
    return groups;
}

std::string oneLine(const QueueRecord& r)
{
    // The record's own list type decides here, not the list being printed: a pending record is
    // dated by its time stamp, others by their completion time.
    const u32 time = r.listType == static_cast<i16>(ListType::Pending) ? r.timeStamp : r.completionTime;
    // Cuts off the line end of the time text so that the rest of the record can follow on the same
    // line.
    const std::string when = queueTimeText(time).substr(0, kTimeTextWidth);
    std::string line;
    if (r.listType == static_cast<i16>(ListType::Pending)) {
        line = formatText("%u %s retries=%d %s completed retries=%d", r.current, when.c_str(), r.retryCount,
                          r.phoneNumber.c_str(), r.completionRetries);
        if (r.errorStatus != 0)
            line += formatText(" %d", r.errorStatus);
    } else {
        line = formatText("%u %s pages=%d %s", r.current, when.c_str(), r.itemsReceived, r.userId.c_str());
        if (r.errorStatus != 0)
            line += formatText("%d", r.errorStatus);
    }
    return line + "\n";
}

// Rows that end in queueTimeText have no line end of their own because that text brings one. The
// leading line end and the extra one after the completion time set the block off with blank lines.
std::string longForm(const QueueRecord& r)
{
    std::string out = "\n";
    out += formatText("List type: %5d   Prev. rec:%6u   Curr. rec:%6u   Next  rec:%6u\n", r.listType,
                      r.previous, r.current, r.next);
    out += formatText("Priority:  %5d   Time Stamp:    ", r.priority) + queueTimeText(r.timeStamp);
    out += formatText("Rec. control:%3u   Retry time:    ", r.recordControl) + queueTimeText(r.retryTime);
    out += formatText("Header:        %s\n", r.header.c_str());
    out += formatText("User_id:       %-23sModem_id:  %-23s", r.userId.c_str(), r.modemId.c_str());
    // Ends the row begun with the user and modem ids. A major version of 0 leaves the version out,
    // whatever the minor one holds; 2 and 1 print as 2.1.
    out += r.versionMajor != 0 ? formatText("%d.%d\n", r.versionMajor, r.versionMinor) : "\n";
    out += formatText("Operation: %5d   Control:   %5d   Message type:%3d   Security: %6u\n", r.operation,
                      r.control, r.messageType, r.security);
    out += formatText("Retry strat:%4d   Retry cnt: %5d   Retry delay:%4d   Notification:%3d\n",
                      r.retryStrategy, r.retryCount, r.retryDelay, r.notification);
    out += formatText("Protocol:  %5d   Cd timeout:%5d   Number calls:%3d   \n", r.protocol, r.carrierTimeout,
                      r.numberOfCalls);
    out += formatText("Tran.control:%3d   Covername:     %s\n", r.transmissionControl, r.coverName.c_str());
    out += formatText("Set Speed: %5d   Phone number:  %s\n", r.setSpeed, r.phoneNumber.c_str());
    out += formatText("Items Sent:%5d   Send CSID:     %-22s\n", r.itemsSent, r.sendCsid.c_str());
    out += formatText("Send Filetype:%2d   Send Filename: %s\n", r.sendFileType, r.sendFileName.c_str());
    out += formatText("Nsf Length:%5d   ", r.sentFacilitiesLength) +
           facilitiesHex(r.sentFacilities, r.sentFacilitiesLength) + "\n";
    out += capabilityGroups(r);
    out += formatText("Items Rcvd:%5d   Received CSID: %-22s\n", r.itemsReceived, r.receivedCsid.c_str());
    out +=
        formatText("Rcvd Filetype:%2d   Rcvd Filename: %s\n", r.receivedFileType, r.receivedFileName.c_str());
    out += formatText("Rcvd Nsf len:%3d   ", r.receivedFacilitiesLength) +
           facilitiesHex(r.receivedFacilities, r.receivedFacilitiesLength) + "\n";
    out += formatText("Msg.Speed: %5d   Line Noise:%5d   Signal Qual:%4d   Signal Strn: %d\n", r.messageSpeed,
                      r.lineNoise, r.signalQuality, r.signalStrength);
    out += formatText("Duration:  %5d   Error Status:  %d\n", r.duration, r.errorStatus);
    out += formatText("Subm.retries:%3d   Submit time:   ", r.submitRetries) + queueTimeText(r.submitTime);
    out += formatText("Comp.retries:%3d   Compl. time:   ", r.completionRetries) +
           queueTimeText(r.completionTime) + "\n";
    return out;
}

} // namespace

// Gives a fixed-width text such as "Wed Dec 31 16:00:00 1969" plus a line end, here for an input
// of 0. The year has four digits over the whole u32 range, which keeps the width constant.
std::string queueTimeText(u32 seconds)
{
    using namespace std::chrono;
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Widened to i64 before the offset is added, because inputs below 28,800 give a negative local
    // time that an unsigned sum would wrap.
    const sys_seconds local{std::chrono::seconds{static_cast<i64>(seconds) + kZoneOffsetSeconds}};
    // floor rounds towards the earlier day, so the clock part stays between 0 and 24 hours even
    // before 1970: -28,800 becomes 31 December at 16:00.
    const sys_days day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss clock{local - day};
    // c_encoding counts from Sunday as 0, matching kDays, while months count from 1 and need the
    // subtraction.
    return formatText("%s %s%3u %.2d:%.2d:%.2d %d\n", kDays[weekday{day}.c_encoding()],
                      kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<unsigned>(date.day()),
                      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count()), static_cast<int>(date.year()));
}

// Decodes the whole record for either form, so the one-line form also needs all its bytes.
std::string formatQueueRecord(Bytes record, ReportForm form)
{
    const QueueRecord r = readRecord(record);
    return form == ReportForm::Long ? longForm(r) : oneLine(r);
}

// The text given to output is a temporary string that is gone after the call, so a callback that
// wants to keep it must copy it.
void printQueueReport(const QueueLibrary& library, ReportForm form, const ReportOutput& output)
{
    std::array<char, kQueueWorkAreaSize> workArea{};
    // Reused for every read; a record is turned into text before the next read overwrites it.
    std::array<u8, kQueueRecordSize> record{};
    for (const ListToRead& list : kLists) {
        // Starts at zero for each list, so a report call that leaves it untouched leads to no
        // reads. The return code is printed in the heading but does not decide whether records are
        // read.
        i16 count = 0;
        const u16 listCode = library.report(kQueueFileName, list.number, workArea.data(), &count);
        output(formatText("%s list: LMXREPORT rc=%d records=%d\n", list.name, listCode, count));
        // The library lowers the count at every read, also a failed one, so the loop ends.
        while (count > 0) {
            const u16 code = library.read(kQueueFileName, record.data(), 0, &count);
            if (code != 0) {
                // The long form passes over a failed read without a line; the loop goes on in both
                // forms.
                if (form == ReportForm::OneLine)
                    output(formatText("rc=%d\n", code));
            } else if (count != 0) {
                output(formatQueueRecord(record, form));
            }
        }
    }
}

} // namespace lumaris::fax
