// Reading a chain back.
#include "base/dbcs/dbcs.h"
#include "base/utility/log.h"
#include "base/utility/log/log_file.h"
#include "base/utility/log_reader.h"
#include "base/utility/state.h"
#include "platform/kernel/memory.h"

#include <new>
#include <set>

namespace lumaris {
namespace {

using namespace utility;

constexpr Routine kGetLoggedMsg = entryRoutine("LmsGetLoggedMsg", 10130);

/// The length is reported in 16 bits.
constexpr size_t kLargestResult = 0xFFFF;

/// Packs entries into the result's segment for as long as they fit. The first that does not fit whole
/// comes cut, so that even an entry larger than the result is seen, and ends the result.
class ResultBuilder {
public:
    explicit ResultBuilder(char* segment) : segment_(segment) {}

    size_t size() const { return size_; }
    bool isCut() const { return isCut_; }

    bool addText(std::span<const Line> lines, const LogEntry& entry)
    {
        std::string text{leadOfFirstLine(lines[0])};
        text.append(leadOfLine(lines[1])).append(entry.function);
        if (entry.called)
            text.append(leadOfLine(lines[2])).append(*entry.called);
        text += entry.text;
        if (size_ + roomFor(text) > kLargestResult)
            return addCut(text, kLargestResult - size_);
        put(text);
        return true;
    }

    bool addRecord(u32 chain, const LogEntry& entry)
    {
        const size_t start = (size_ + alignof(LoggedMsg) - 1) / alignof(LoggedMsg) * alignof(LoggedMsg);
        const size_t head =
            start + sizeof(LoggedMsg) + roomFor(entry.function) + (entry.called ? roomFor(*entry.called) : 0);
        std::string_view text = entry.text;
        if (head + (text.empty() ? 0 : roomFor(text)) > kLargestResult) {
            isCut_ = true;
            // Its message text is the part that gives way, down to none at all.
            if (head + 1 >= kLargestResult)
                return false;
            text = dbcs::cut(text, kLargestResult - head - 1);
        }

        size_ = start + sizeof(LoggedMsg);
        auto* const record = new (segment_ + start) LoggedMsg{
            .ulEntry = chain,
            .ulCallerData = entry.callerData,
            .hours = entry.time.hour,
            .minutes = entry.time.minute,
            .seconds = entry.time.second,
            .hundredths = entry.time.hundredths,
            .day = entry.time.day,
            .month = entry.time.month,
            .year = entry.time.year,
            .usProcessId = entry.processId,
            .erClgFuncRc = entry.code,
            .szClgFuncStr = put(entry.function),
            .erCldFuncRc = entry.calledCode,
            .szCldFuncStr = entry.called ? put(*entry.called) : nullptr,
            .pszText = text.empty() ? nullptr : put(text),
        };
        if (last_ != nullptr)
            last_->pNext = record;
        last_ = record;
        return !isCut_;
    }

private:
    static size_t roomFor(std::string_view text) { return text.size() + 1; }

    bool addCut(std::string_view text, size_t room)
    {
        isCut_ = true;
        if (room > 1)
            put(dbcs::cut(text, room - 1));
        return false;
    }

    const char* put(std::string_view text)
    {
        char* const place = segment_ + size_;
        text.copy(place, text.size());
        size_ += roomFor(text);
        return place;
    }

    char* segment_; ///< zero-filled
    size_t size_ = 0;
    bool isCut_ = false;
    LoggedMsg* last_ = nullptr;
};

/// The oldest entry of a chain known by its offset, the newest of a named one.
std::optional<u32> findStart(const LogFile& log, u32 chain)
{
    if (chain < kFirstNamedChain)
        return chain;
    const auto oldest = log.findEntry(
        log.writePosition(), [&](u32, const Line& line) { return readLink(line, Link::Chain) == chain; });
    return oldest ? log.newestOfChain(*oldest, chain) : std::nullopt;
}

/// Stops before an entry that is damaged or belongs to another chain, and after one that had to be cut.
/// False when the links run in a circle.
bool collect(const LogFile& log, u32 start, u32 chain, bool asText, ResultBuilder& result)
{
    const bool newestFirst = chain >= kFirstNamedChain;
    std::set<u32> seen;
    for (u32 offset = start; log.readChainMember(offset, chain);) {
        if (!seen.insert(offset).second)
            return false;
        const std::vector<Line> lines = log.readEntry(offset);
        const auto entry = parseEntry(lines);
        if (!entry || !(asText ? result.addText(lines, *entry) : result.addRecord(chain, *entry)))
            break;
        offset = readLink(lines.front(), newestFirst ? Link::Backward : Link::Forward).value_or(0);
    }
    return true;
}

} // namespace

Code LmsGetLoggedMsg(const char* pszLogFile, u32 ulEntry, u16 fTextForm, void** ppResult, u16* pcbResult)
{
    Call call{kGetLoggedMsg, nullptr};
    if (ulEntry == 0)
        return call.finish(Code::NoSuchLogEntry);
    if (ppResult == nullptr || *ppResult == nullptr)
        return call.finish(Code::NullLogResult);
    if (pcbResult == nullptr || *pcbResult == 0)
        return call.finish(Code::BadSize);
    if (!servicesStarted())
        return call.finish(Code::ServicesNotStarted);

    const LogFile log{pszLogFile != nullptr ? pszLogFile : sharedData()->errorLog, LogFile::Mode::Read};
    if (log.status() != Code::Ok)
        return call.finish(log.status());
    auto segment = kernel::makeSegmentArray<char>(kLargestResult);
    if (!segment)
        return call.finish(Code::SystemFailure);

    ResultBuilder result{segment.get()};
    const auto start = findStart(log, ulEntry);
    if (!start || !collect(log, *start, ulEntry, fTextForm != 0, result) || result.size() == 0)
        return call.finish(Code::NoSuchLogEntry);

    kernel::resizeSegment(segment.get(), result.size());
    *pcbResult = static_cast<u16>(result.size());
    *ppResult = segment.release();
    return call.finish(result.isCut() ? Code::MoreData : Code::Ok);
}

} // namespace lumaris
