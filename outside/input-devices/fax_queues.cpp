/*
 * Answers the queue manager's three calls on a fax queue: read a list, read one entry, change one
 * entry. Each call takes the same course: begin checks the options and clears the status block,
 * listOf turns queue and list name into one of the store's two lists, and a FaxStore opened for
 * that call does the work. Store errors and outcomes become codes in codeOf, and failWith puts a
 * code into the status block as well as returning it. Nothing is kept here between calls; answers
 * go out in new segments whose address travels in ulValue.
 */
#include "outside/input-devices/fax_queues.h"

#include "outside/fax-facility/fax_store.h"
#include "outside/input-devices/spool_devices.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lumaris {
namespace {

using faxfacility::Change;
using faxfacility::FaxList;
using faxfacility::FaxStore;
using faxfacility::OutgoingFax;

/// The characters that a dial string may hold; the modem dials the digits, '*' and '#', and passes over
/// the rest.
constexpr std::string_view kDialCharacters = "0123456789*()-# ,;TP!";

// The block and the caller get the same code. Ok may be passed too, as SdsQueueAction does when
// its change is done.
Code failWith(LmsStatus* pStatus, Code code)
{
    return pStatus->usReturnCode = code;
}

/// The status block cleared for a new call, or the code of a call that cannot be taken.
Code begin(u16 fOptions, LmsStatus* pStatus)
{
    if (!pStatus)
        return Code::NullStatus;
    // Refused before the block is cleared, so its other fields keep what they held. A call that
    // passes starts with only the block size and the log entry carried over.
    if (fOptions != kSynchronous)
        return failWith(pStatus, Code::BadOptions);
    *pStatus = LmsStatus{.usBlockSize = pStatus->usBlockSize, .ulLogEntry = pStatus->ulLogEntry};
    return Code::Ok;
}

bool isFaxQueue(u16 queueId)
{
    if (queueId == 0)
        return false;
    const std::vector<SplDevEntry> devices = listedDevices();
    return std::any_of(devices.begin(), devices.end(), [queueId](const SplDevEntry& device) {
        return device.usKind == DeviceKind::FaxQueue && device.usDeviceId == queueId;
    });
}

/// The list that the queue and the name stand for.
std::optional<FaxList> listOf(u16 queueId, const char* pszList)
{
    if (!pszList || !isFaxQueue(queueId))
        return std::nullopt;
    const std::string_view name{pszList};
    if (name == kFaxPendingList)
        return FaxList::Pending;
    if (name == kFaxSentList)
        return FaxList::Sent;
    return std::nullopt;
}

// Busy and full get codes of their own; every other store error is told as a bad disk.
Code codeOf(const sqlite::Error& error)
{
    switch (error.kind()) {
    case sqlite::ErrorKind::Busy:
        return Code::ResourceBusy;
    case sqlite::ErrorKind::Full:
        return Code::NoSpace;
    default:
        return Code::FileBadDisk;
    }
}

Code codeOf(Change change)
{
    switch (change) {
    case Change::Done:
        return Code::Ok;
    case Change::Missing:
        return Code::FaxEntryNotFound;
    case Change::NothingToDo:
        return Code::FaxEntryWaits;
    case Change::BeingSent:
        return Code::ResourceBusy;
    }
    // Reached only by a value outside the enumerators, which is told as a missing entry.
    return Code::FaxEntryNotFound;
}

// Seconds are held to what a 32-bit field can take instead of wrapping: -5 becomes 0, and
// 5,000,000,000 becomes 4,294,967,295.
u32 queueTime(i64 seconds)
{
    return static_cast<u32>(std::clamp<i64>(seconds, 0, UINT32_MAX));
}

/// Copies as much of the text as fits; the field keeps a NUL only when the text is shorter.
template <size_t N>
void fill(char (&field)[N], std::string_view text)
{
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

SdsQueueRecord recordOf(const OutgoingFax& fax)
{
    SdsQueueRecord record;
    record.usEntryId = fax.id;
    record.usFinalStatus = fax.status;
    record.usPages = fax.pages;
    record.usTries = fax.tries;
    record.ulTime = queueTime(fax.time);
    // A dial string of 20 characters fills this field without a NUL; a shorter one is followed by
    // the field's own zeros.
    fill(record.achDial, fax.dial);
    return record;
}

SdsQueueEntryRecord entryRecordOf(const OutgoingFax& fax)
{
    SdsQueueEntryRecord record;
    // Cut to 20 characters, so that the last of the 21 bytes stays zero and the field ends in a
    // NUL.
    fill(record.szDial, std::string_view{fax.dial}.substr(0, kLongestFaxDial));
    record.usEntryId = fax.id;
    record.usFinalStatus = fax.status;
    record.usPages = fax.pages;
    record.usTries = fax.tries;
    record.ulTime = queueTime(fax.time);
    record.ulDue = queueTime(fax.due);
    fill(record.achName, fax.name);
    return record;
}

/// The list's answer in one segment: the head, the pointers, then the records.
SdsQueueRecords* listSegment(const std::vector<OutgoingFax>& faxes)
{
    const size_t pointers = sizeof(SdsQueueRecords) + faxes.size() * sizeof(SdsQueueRecord*);
    // Rounded up so that the first record is aligned. With 8-byte pointers the head takes 16
    // bytes; two faxes then put the pointers at 16 and 24 and the records, 36 bytes each, at 32
    // and 68, in a segment of 104 bytes.
    const size_t start =
        (pointers + alignof(SdsQueueRecord) - 1) / alignof(SdsQueueRecord) * alignof(SdsQueueRecord);
    auto* bytes = static_cast<u8*>(
        kernel::allocateSegment(start + faxes.size() * sizeof(SdsQueueRecord)).valueOr(nullptr));
    if (!bytes)
        return nullptr;
    auto* list = new (bytes) SdsQueueRecords;
    // The cast loses nothing, as SdsQueueList cuts the list to 65,535 entries first.
    list->usCount = static_cast<u16>(faxes.size());
    list->apRecords = reinterpret_cast<SdsQueueRecord**>(bytes + sizeof(SdsQueueRecords));
    for (size_t i = 0; i < faxes.size(); ++i)
        list->apRecords[i] =
            new (bytes + start + i * sizeof(SdsQueueRecord)) SdsQueueRecord{recordOf(faxes[i])};
    return list;
}

/// A dial string of the record that a line can dial, if it is one.
std::optional<std::string> dialOf(const SdsQueueEntryRecord& record)
{
    const std::string_view field{record.szDial, sizeof record.szDial};
    // Without a NUL, find gives npos and the whole field of 21 characters is taken, which the
    // length test then refuses.
    const std::string_view dial = field.substr(0, field.find('\0'));
    if (dial.empty() || dial.size() > kLongestFaxDial || dial.find_first_not_of(kDialCharacters) != dial.npos)
        return std::nullopt;
    return std::string{dial};
}

} // namespace

Code SdsQueueList(u16 usQueueId, const char* pszList, u16 fOptions, NotifyHandle, u16, LmsStatus* pStatus)
{
    if (const Code refused = begin(fOptions, pStatus); refused != Code::Ok)
        return refused;
    const auto list = listOf(usQueueId, pszList);
    if (!list)
        return failWith(pStatus, Code::FaxQueueNotFound);
    std::vector<OutgoingFax> faxes;
    try {
        FaxStore store;
        faxes = *list == FaxList::Pending ? store.pending() : store.sent();
    } catch (const sqlite::Error& error) {
        return failWith(pStatus, codeOf(error));
    }
    // The count is a word.
    faxes.resize(std::min<size_t>(faxes.size(), UINT16_MAX));
    SdsQueueRecords* answer = listSegment(faxes);
    if (!answer)
        return failWith(pStatus, Code::NoMemory);
    pStatus->ulValue = toValue(answer);
    pStatus->usAux = answer->usCount;
    return Code::Ok;
}

Code SdsQueueEntry(u16 usQueueId, const char* pszList, u16 usEntryId, void** ppFiles, u16 fOptions,
                   NotifyHandle, u16, LmsStatus* pStatus)
{
    if (const Code refused = begin(fOptions, pStatus); refused != Code::Ok)
        return refused;
    // A failure past this point leaves the caller a null pointer and not an old one; a call that
    // begin refuses leaves it untouched.
    if (ppFiles)
        *ppFiles = nullptr;
    const auto list = listOf(usQueueId, pszList);
    if (!list)
        return failWith(pStatus, Code::FaxQueueNotFound);
    std::optional<OutgoingFax> fax;
    try {
        FaxStore store;
        // A line may have moved it from one list to the other since the list was read.
        fax = store.find(*list, usEntryId);
        if (!fax)
            fax = store.find(*list == FaxList::Pending ? FaxList::Sent : FaxList::Pending, usEntryId);
    } catch (const sqlite::Error& error) {
        return failWith(pStatus, codeOf(error));
    }
    if (!fax)
        return failWith(pStatus, Code::FaxEntryNotFound);
    auto record = kernel::makeSegment<SdsQueueEntryRecord>();
    auto files = kernel::makeSegment<SdsQueueFiles>();
    // Both segments are made before either is handed over, so a failure gives the caller none to
    // free.
    if (!record || !files)
        return failWith(pStatus, Code::NoMemory);
    *new (record.get()) SdsQueueEntryRecord = entryRecordOf(*fax);
    new (files.get()) SdsQueueFiles;
    fill(files->szFaxId, faxfacility::outboundId(fax->id));
    fill(files->szDirectory, faxfacility::kOutboundDirectory);
    pStatus->ulValue = toValue(record.release());
    // A caller that passes no ppFiles gets the record alone; the second segment stays with its
    // holder.
    if (ppFiles)
        *ppFiles = files.release();
    return Code::Ok;
}

Code SdsQueueAction(u16 usQueueId, const char* pszList, u16 usEntryId, const SdsQueueEntryRecord* pRecord,
                    u16 usOperation, u16 fOptions, NotifyHandle, u16, LmsStatus* pStatus)
{
    if (const Code refused = begin(fOptions, pStatus); refused != Code::Ok)
        return refused;
    const auto list = listOf(usQueueId, pszList);
    if (!list)
        return failWith(pStatus, Code::FaxQueueNotFound);
    const auto operation = static_cast<QueueOperation>(usOperation);
    std::optional<std::string> dial;
    if (operation == QueueOperation::Resubmit) {
        // Only Resubmit sets dial. Retry passes it on empty, and the entry goes out with its own
        // dial string.
        if (!pRecord || !(dial = dialOf(*pRecord)))
            return failWith(pStatus, Code::FaxDialRefused);
    } else if (operation != QueueOperation::Delete && operation != QueueOperation::Retry) {
        return failWith(pStatus, Code::BadOptions);
    }
    Change change = Change::Missing;
    try {
        FaxStore store;
        const i64 now = kernel::epochMilliseconds() / 1000;
        change = operation == QueueOperation::Delete ? store.remove(*list, usEntryId)
                                                     : store.resubmit(*list, usEntryId, dial, now);
    } catch (const sqlite::Error& error) {
        return failWith(pStatus, codeOf(error));
    }
    // The files go only once the store has dropped the entry, so an entry that is being sent keeps
    // them.
    if (operation == QueueOperation::Delete && change == Change::Done)
        faxfacility::removeOutboundFiles(usEntryId);
    return failWith(pStatus, codeOf(change));
}

} // namespace lumaris
