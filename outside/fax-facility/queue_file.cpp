#include "outside/fax-facility/queue_file.h"

#include "outside/fax-facility/fax_store.h"
#include "platform/kernel/bytes.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>
#include <vector>

namespace lumaris::faxfacility {
namespace {

constexpr std::string_view kQueueFile = "GFAX.$QU";
constexpr size_t kRecordSize = 516;

using QueueRecord = std::array<u8, kRecordSize>;

// What one record of the board's layout can say of an entry of the fax lists.
struct RecordValues {
    u32 previous = 0, current = 0, next = 0;
    i16 listType = 0;
    std::string_view userId, phoneNumber, receivedCsid;
    std::string_view receivedFile; ///< the item that a received fax became
    u32 timeStamp = 0, retryTime = 0, submitTime = 0, completionTime = 0;
    u16 retryCount = 0, completionRetries = 0, itemsSent = 0, itemsReceived = 0, errorStatus = 0;
};

u32 queueTime(i64 seconds)
{
    return static_cast<u32>(std::clamp<i64>(seconds, 0, UINT32_MAX));
}

QueueRecord recordOf(const RecordValues& v)
{
    QueueRecord record{};
    ByteWriter out{record};
    out.writeU32(v.previous);
    out.writeU32(v.current);
    out.writeU32(v.next);
    out.writeI16(v.listType);
    out.fill(2);
    out.writePaddedText(v.userId, 34);
    out.writeU32(v.timeStamp);
    out.fill(14);
    out.writeU32(v.retryTime);
    out.fill(2);
    out.writeU16(v.retryCount);
    out.fill(2);
    out.writePaddedText(v.phoneNumber, 22);
    out.fill(262);
    out.writePaddedText(v.receivedFile, 66);
    out.fill(2);
    out.writeU32(v.submitTime);
    out.fill(2);
    out.writeU32(v.completionTime);
    out.writeU16(v.completionRetries);
    out.writePaddedText(v.receivedCsid, 22);
    out.fill(36);
    out.writeU16(v.itemsSent);
    out.writeU16(v.itemsReceived);
    out.fill(10);
    out.writeU16(v.errorStatus);
    return record;
}

RecordValues outgoingValues(const OutgoingFax& fax, i16 list)
{
    RecordValues v{.current = fax.id, .listType = list, .userId = fax.name, .phoneNumber = fax.dial};
    v.itemsSent = v.itemsReceived = fax.pages;
    v.errorStatus = fax.status;
    if (list == kPendingList) {
        v.timeStamp = v.submitTime = queueTime(fax.time);
        v.retryTime = queueTime(fax.due);
        v.retryCount = fax.tries;
    } else {
        v.timeStamp = v.completionTime = queueTime(fax.time);
        v.completionRetries = fax.tries;
    }
    return v;
}

RecordValues receivedValues(const ReceivedFax& fax)
{
    RecordValues v{.current = fax.id,
                   .listType = kReceivedList,
                   .userId = fax.caller,
                   .receivedCsid = fax.caller,
                   .receivedFile = fax.item};
    v.timeStamp = v.completionTime = queueTime(fax.time);
    v.itemsReceived = fax.pages;
    v.errorStatus = fax.status;
    return v;
}

// The records link to their neighbours by entry id, as the board's queue does.
std::vector<QueueRecord> linked(std::vector<RecordValues> values)
{
    std::vector<QueueRecord> records;
    records.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        values[i].previous = i == 0 ? 0 : values[i - 1].current;
        values[i].next = i + 1 == values.size() ? 0 : values[i + 1].current;
        records.push_back(recordOf(values[i]));
    }
    return records;
}

std::vector<QueueRecord> snapshotOf(FaxStore& store, i16 list)
{
    std::vector<RecordValues> values;
    if (list == kReceivedList) {
        const auto faxes = store.received();
        for (const ReceivedFax& fax : faxes)
            values.push_back(receivedValues(fax));
        return linked(std::move(values));
    }
    const auto faxes = list == kPendingList ? store.pending() : store.sent();
    for (const OutgoingFax& fax : faxes)
        values.push_back(outgoingValues(fax, list));
    return linked(std::move(values));
}

struct Snapshot {
    std::mutex lock;
    bool taken = false;
    std::vector<QueueRecord> records;
    size_t next = 0;
};

Snapshot& snapshot()
{
    static Snapshot instance;
    return instance;
}

bool namesQueue(const char* queueFile)
{
    return queueFile != nullptr && std::string_view{queueFile} == kQueueFile;
}

} // namespace
} // namespace lumaris::faxfacility

using namespace lumaris;
using namespace lumaris::faxfacility;

extern "C" u16 LMXREPORT(const char* queueFile, i16 list, char* /*workArea*/, i16* count)
{
    if (count == nullptr)
        return kQueueNoSuchList;
    *count = 0;
    if (!namesQueue(queueFile))
        return kQueueNoSuchFile;
    if (list != kPendingList && list != kReceivedList && list != kSentList)
        return kQueueNoSuchList;
    Snapshot& taken = snapshot();
    const std::scoped_lock guard{taken.lock};
    taken.taken = false;
    try {
        FaxStore store;
        taken.records = snapshotOf(store, list);
    } catch (const sqlite::Error&) {
        taken.records.clear();
        return kQueueUnreadable;
    }
    taken.taken = true;
    taken.next = 0;
    // The count is a 16-bit word; a longer list shows its first 32,767 records.
    taken.records.resize(std::min<size_t>(taken.records.size(), INT16_MAX));
    *count = static_cast<i16>(taken.records.size());
    return 0;
}

extern "C" u16 LMXREADONE(const char* queueFile, u8* record, i16 /*reserved*/, i16* count)
{
    if (count == nullptr)
        return kQueueNotReported;
    const auto failed = [count](u16 code) {
        *count = static_cast<i16>(std::max<int>(*count - 1, 0));
        return code;
    };
    if (!namesQueue(queueFile))
        return failed(kQueueNoSuchFile);
    if (record == nullptr)
        return failed(kQueueNotReported);
    Snapshot& taken = snapshot();
    const std::scoped_lock guard{taken.lock};
    if (!taken.taken)
        return failed(kQueueNotReported);
    if (taken.next >= taken.records.size()) {
        std::fill_n(record, kRecordSize, u8{0});
        *count = 0;
        return 0;
    }
    std::copy(taken.records[taken.next].begin(), taken.records[taken.next].end(), record);
    *count = static_cast<i16>(taken.records.size() - taken.next);
    ++taken.next;
    return 0;
}
