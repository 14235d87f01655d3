#include "base/utility/log/admin_queue.h"

#include "base/dbcs/dbcs.h"
#include "base/utility/log/log_file.h"
#include "base/utility/log_reader.h"
#include "base/utility/state.h"
#include "platform/kernel/bytes.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/queue.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstring>

namespace lumaris {
namespace {

using namespace utility;
using kernel::Error;

constexpr Routine kGetAdminLog = entryRoutine("GETADMINLOG", 10160);
constexpr Routine kRetire = entryRoutine("RETIREADMINLOGHDL", 10170);
constexpr Routine kHandOver = internalRoutine("HandOver", 10230);

/// A queue element's length has 16 bits.
constexpr size_t kLongestRecord = 0xFFFF;

Code asCode(Error error)
{
    return static_cast<Code>(error);
}

std::vector<u8> makeRecord(const LogEntry& entry, u32 chain, Delivery delivery,
                           const AdminRegistration& registration)
{
    const kernel::Country country{.dateOrder = registration.dateOrder,
                                  .dateSeparator = registration.dateSeparator,
                                  .timeSeparator = registration.timeSeparator,
                                  .decimalSeparator = registration.decimalSeparator};
    ByteWriter record;
    record.writeU16(toNumber(delivery));
    record.writeU32(chain);
    record.writeText(formatDate(entry.time, country));
    record.writeText(formatTime(entry.time, country));
    const std::string text = entry.called.value_or("") + entry.text;
    record.writeTerminatedText(dbcs::cut(text, kLongestRecord - record.size() - 1));
    return record.take();
}

Error send(const kernel::QueueWriter& queue, Bytes record)
{
    const auto created = kernel::createSharedSegment({}, record.size());
    if (!created)
        return created.error();
    kernel::SegmentPtr<void> segment{*created};
    std::memcpy(segment.get(), record.data(), record.size());

    // A receiver in this process takes over our own reference.
    const bool toSelf = queue.owner() == kernel::currentProcessId();
    const auto address =
        toSelf ? kernel::sharedAddress(segment.get()) : kernel::giveSegment(segment.get(), queue.owner());
    if (!address)
        return address.error();
    const Error error = queue.write({.length = static_cast<u16>(record.size()), .value = *address});
    if (toSelf && !failed(error))
        static_cast<void>(segment.release());
    return error;
}

Code registerQueue(std::string_view name)
{
    const kernel::Country country = kernel::country();
    AdminRegistration registration{
        {}, country.dateOrder, country.dateSeparator, country.timeSeparator, country.decimalSeparator};
    if (!copyText(registration.queueName, name))
        return Code::NameTooLong;

    const kernel::SemaphoreLock lock{processData().adminQueueLock, kLogTimeout};
    if (!lock)
        return asCode(lock.outcome());
    sharedData()->registration = registration;
    return Code::Ok;
}

Code replay()
{
    const LogFile log{sharedData()->adminLog, LogFile::Mode::Read};
    Code code = log.status();
    if (code != Code::Ok)
        return code;
    log.findEntry(log.writePosition(), [&](u32 offset, const Line& first) {
        const auto entry = parseEntry(log.readEntry(offset));
        const auto chain = readLink(first, Link::Chain);
        if (entry && chain)
            code = handToAdminQueue(*entry, *chain, Delivery::Replay);
        return code != Code::Ok;
    });
    return code;
}

} // namespace

Code utility::handToAdminQueue(const LogEntry& entry, u32 chain, Delivery delivery)
{
    Call call{kHandOver, nullptr};
    kernel::SemaphoreLock lock{processData().adminQueueLock, kLogTimeout};
    if (!lock)
        return call.finish(asCode(lock.outcome()));
    const AdminRegistration registration = sharedData()->registration;
    lock.unlock();

    const std::string_view name = fieldText(registration.queueName);
    if (name.empty())
        return call.finish(Code::NoAdminQueue);
    // Opened for each entry, so that none goes to the queue of an earlier registration.
    const auto queue = kernel::QueueWriter::open(name);
    return call.finish(
        asCode(queue ? send(*queue, makeRecord(entry, chain, delivery, registration)) : queue.error()));
}

Code GETADMINLOG(const char* pszQueueName, u32 /*ulReserved*/)
{
    Call call{kGetAdminLog, nullptr};
    if (pszQueueName == nullptr)
        return call.finish(Code::BadLogArgument);
    if (!servicesStarted())
        return call.finish(Code::ServicesNotStarted);
    const Code code = registerQueue(pszQueueName);
    return call.finish(code == Code::Ok ? replay() : code);
}

Code RETIREADMINLOGHDL(u32 ulEntry)
{
    Call call{kRetire, nullptr};
    if (!servicesStarted())
        return call.finish(Code::ServicesNotStarted);
    LogFile log{sharedData()->adminLog, LogFile::Mode::Update};
    if (log.status() == Code::Ok && log.isInRing(ulEntry) && log.readChainMember(ulEntry, ulEntry))
        log.writeLine(ulEntry, blankLine());
    return call.finish(log.status());
}

} // namespace lumaris
