#include "outside/capture/scan_batch.h"

#include "platform/kernel/memory.h"

#include <array>
#include <cstring>

namespace lumaris::capture {
namespace {

using drivers::ScanCode;
using drivers::toNumber;

constexpr size_t kTableSize = 768;
constexpr size_t kLastErrorSize = 512;

u16 word(const u8* bytes, size_t offset)
{
    return static_cast<u16>(bytes[offset] | bytes[offset + 1] << 8);
}

u32 longWord(const u8* bytes, size_t offset)
{
    return word(bytes, offset) | u32{word(bytes, offset + 2)} << 16;
}

/// Whether the header's compression is one of the codings, whose size nothing tells beforehand.
bool isCoded(u16 compression)
{
    using drivers::ScanCompression;
    return compression == static_cast<u16>(ScanCompression::Group3OneDimensional) ||
           compression == static_cast<u16>(ScanCompression::Group3TwoDimensional) ||
           compression == static_cast<u16>(ScanCompression::Group4);
}

class Batch {
public:
    Batch(const ScanDriver& driver, const BatchRequest& request) : driver_(driver), request_(request) {}

    BatchOutcome run()
    {
        if (!check(driver_.init()))
            return std::move(outcome_);
        scan();
        if (opened_)
            driver_.close(handle_);
        driver_.free();
        return std::move(outcome_);
    }

private:
    /// Whether the answer lets the batch go on; otherwise the driver's text is fetched at once, before
    /// any other call can replace it.
    bool check(u32 answer)
    {
        if (answer == toNumber(ScanCode::Ok))
            return true;
        outcome_.code = answer;
        std::array<char, kLastErrorSize> text{};
        const u32 given = driver_.lastError(text.data(), static_cast<u16>(text.size()));
        if (given == toNumber(ScanCode::Ok) || given == toNumber(ScanCode::TextCut))
            outcome_.error = text.data();
        return false;
    }

    void scan()
    {
        std::vector<u8> settings = request_.settings;
        if (settings.empty()) {
            u16 size = 0;
            if (!check(driver_.queryInfo(request_.device.c_str(), 0, &size)))
                return;
            settings.assign(size, 0);
            if (!check(driver_.setParm(request_.device.c_str(), settings.data(), 0, nullptr)))
                return;
        }
        if (request_.dpi != 0 && !setResolution(settings))
            return;
        const u32 opened = driver_.open(request_.device.c_str(), request_.timeout, &handle_);
        opened_ =
            opened == toNumber(ScanCode::Ok) || (opened == toNumber(ScanCode::SystemFailure) && handle_ != 0);
        if (!check(opened) || !check(driver_.setState(handle_, settings.data())))
            return;
        std::vector<u8> table(kTableSize);
        if (driver_.queryClt(settings.data(), table.data()) != toNumber(ScanCode::Ok))
            table.clear();
        // The window's length in lines tells how large a raw page will be, where the header does not.
        std::array<u16, 4> area{};
        if (driver_.queryParm(settings.data(), static_cast<u16>(drivers::ParmId::Area), area.data()) ==
            toNumber(ScanCode::Ok))
            areaLines_ = area[3];
        while (request_.pageLimit == 0 || outcome_.pages.size() < request_.pageLimit) {
            ScannedPage page;
            const u32 answer = scanPage(page);
            if (answer == toNumber(ScanCode::FeederEmpty) || answer == toNumber(ScanCode::FeederEmptyModeOne))
                return;
            if (!check(answer))
                return;
            page.table = table;
            const bool goOn = !request_.onPage || request_.onPage(page);
            outcome_.pages.push_back(std::move(page));
            if (!goOn)
                return;
        }
    }

    /// A driver may keep the window's pels when the resolution changes, and refuse a resolution at which
    /// they leave the paper; so the window shrinks first, and then comes back to the same size in inches.
    bool setResolution(std::vector<u8>& settings)
    {
        const char* device = request_.device.c_str();
        std::array<u16, 4> area{};
        std::array<u32, 5> resolution{};
        if (!check(
                driver_.queryParm(settings.data(), static_cast<u16>(drivers::ParmId::Area), area.data())) ||
            !check(driver_.queryParm(settings.data(), static_cast<u16>(drivers::ParmId::Resolution),
                                     resolution.data())))
            return false;
        const u32 old = resolution[0] / std::max<u32>(resolution[1], 1);
        const auto scaled = [&](u32 pels, u32 from, u32 to) {
            return static_cast<u16>(u64{pels} * to / std::max<u32>(from, 1));
        };
        constexpr u32 kSmallInches = 2;
        std::array<u16, 4> small{0, 0, static_cast<u16>(old * kSmallInches),
                                 static_cast<u16>(old * kSmallInches)};
        u8 ratio[18] = {};
        const u32 fields[4] = {request_.dpi, 1, request_.dpi, 1};
        std::memcpy(ratio, fields, sizeof fields);
        if (!check(driver_.setParm(device, settings.data(), static_cast<u16>(drivers::ParmId::Area),
                                   small.data())) ||
            !check(driver_.setParm(device, settings.data(), static_cast<u16>(drivers::ParmId::Resolution),
                                   ratio)))
            return false;
        // The driver gave the window rounded down to whole bytes: what is lost to that is given back.
        constexpr u32 kRounding = 7;
        for (u16& value : area)
            value = scaled(value + kRounding, old, request_.dpi);
        return check(
            driver_.setParm(device, settings.data(), static_cast<u16>(drivers::ParmId::Area), area.data()));
    }

    u32 scanPage(ScannedPage& page)
    {
        u8* header = nullptr;
        u32 count = 0;
        const u32 ejected = driver_.areaEject(handle_, &header, nullptr, &count);
        const kernel::SegmentPtr<u8> ownedHeader{header};
        if (ejected != toNumber(ScanCode::Ok) && ejected != toNumber(ScanCode::MoreData))
            return ejected;
        // Raw lines come to a size that the header or the window tells, so the page is gathered in one
        // piece, with room for a last request that the driver fills only in part.
        if (header && !isCoded(word(header, drivers::header::kCompression))) {
            const u16 lines = word(header, drivers::header::kLines);
            page.data.reserve(size_t{word(header, drivers::header::kLineBytes)} *
                                  (lines ? lines : areaLines_) +
                              request_.requestSize);
        }
        // The driver reads straight into the end of the page.
        for (;;) {
            const size_t had = page.data.size();
            page.data.resize(had + request_.requestSize);
            count = request_.requestSize;
            const u32 answer = driver_.getData(handle_, page.data.data() + had, &count, header);
            page.data.resize(had + std::min<size_t>(count, request_.requestSize));
            if (answer != toNumber(ScanCode::Ok) && answer != toNumber(ScanCode::NoDataPending))
                return answer;
            if (answer == toNumber(ScanCode::NoDataPending))
                break;
        }
        // The header is whole only now: some drivers count the lines as they read them.
        page.dpi = longWord(header, drivers::header::kXResolution);
        page.lines = word(header, drivers::header::kLines);
        page.lineBytes = word(header, drivers::header::kLineBytes);
        page.bits = word(header, drivers::header::kBits);
        page.compression = word(header, drivers::header::kCompression);
        page.width = page.bits == 0 ? 0 : page.lineBytes * 8 / page.bits;
        return toNumber(ScanCode::Ok);
    }

    const ScanDriver& driver_;
    const BatchRequest& request_;
    BatchOutcome outcome_;
    u32 handle_ = 0;
    bool opened_ = false;
    u16 areaLines_ = 0;
};

} // namespace

BatchOutcome scanBatch(const ScanDriver& driver, const BatchRequest& request)
{
    return Batch{driver, request}.run();
}

} // namespace lumaris::capture
