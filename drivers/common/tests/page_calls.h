// A page's calls of a scanner driver one after another, for the tests that plan a fault ahead of one.
#pragma once

#include "drivers/common/scan_interface.h"
#include "outside/capture/scan_driver.h"
#include "platform/kernel/memory.h"

#include <functional>
#include <vector>

namespace lumaris::drivers {

enum class PageCall : u8 { Open, SetState, Eject, GetData, Reset };

/// Opens `device`, sets the record's state and takes the page's header, then reads or resets as `last`
/// says, for as long as each call succeeds; `before` hears of each call ahead of it. The answer of the
/// last call made, with the header's 0x610C (more to read) taken as success; `handle` is the open one.
inline u32 throughPage(const capture::ScanDriver& driver, const char* device, u8* record, u32& handle,
                       const std::function<void(PageCall)>& before, PageCall last)
{
    const u32 ok = toNumber(ScanCode::Ok);
    before(PageCall::Open);
    u32 answer = driver.open(device, 0, &handle);
    if (answer == ok) {
        before(PageCall::SetState);
        answer = driver.setState(handle, record);
    }
    if (answer == ok) {
        before(PageCall::Eject);
        u8* header = nullptr;
        u32 count = 0;
        answer = driver.areaEject(handle, &header, nullptr, &count);
        kernel::freeSegment(header);
        if (answer == toNumber(ScanCode::MoreData))
            answer = ok;
    }
    if (answer == ok && last == PageCall::GetData) {
        before(PageCall::GetData);
        std::vector<u8> buffer(100'000);
        u32 count = static_cast<u32>(buffer.size());
        answer = driver.getData(handle, buffer.data(), &count, nullptr);
    }
    if (answer == ok && last == PageCall::Reset) {
        before(PageCall::Reset);
        answer = driver.reset(handle);
    }
    return answer;
}

} // namespace lumaris::drivers
