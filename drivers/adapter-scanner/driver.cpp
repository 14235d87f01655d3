// QORNVXCS: the Scan* entries for the scanner on the image adapter's port. Each page is scanned into a
// bitplane of the adapter, copied out line by line and inverted, since the adapter's white is 0 and the
// interface's is 1.
//
// Per process: the pointer to the shared state (set while started), the last error, the current record and
// the leftover bytes of a line that did not fit the caller's buffer. Shared by all processes: who owns the
// scanner, who waits for it, and the page being delivered. Only the owner changes the shared state of an
// open scanner.
#include "drivers/adapter-scanner/driver.h"

#include "drivers/adapter-scanner/dialog.h"
#include "drivers/adapter-scanner/dialog_ids.h"
#include "drivers/common/scan_interface.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "platform/window/queue.h"
#include "platform/window/window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace lumaris::drivers::vxc {
namespace {

using adapter::DssArea;
using adapter::DssCode;
using adapter::DssResolution;

// Drives the scanner behind the image adapter for several processes, of which one at a time owns
// it. A caller starts with ScanInit and ScanOpen, sets the parameters with ScanSetState, begins a
// page with ScanArea or ScanAreaEject and fetches the rest with ScanGetData; ScanEndPage makes the
// next page a new scan. The record and the leftover bytes belong to the process, while the plane,
// the line counters and the waiting line are shared. The scanning entries test that the driver is
// started, then the owner, then the handle, before they touch the shared state.
constexpr std::string_view kLibrary = "QORNVXCS";
constexpr u16 kInfoOne = 17;
constexpr u16 kNamesRoom = 16;
constexpr u16 kInfoNamesLength = 16;
constexpr u32 kHandle = 1;
constexpr kernel::Milliseconds kQueueWait = 5'000;
// A wait goes in slices of at most this length, so that a waiting process looks again at its place
// in line and at its time limit.
constexpr kernel::Milliseconds kRetry = 250;
constexpr u32 kNoLimit = 0xFFFF'FFFF;
constexpr u16 kLevelALimit = 3;
constexpr u16 kLevelBLimit = 99;
constexpr u16 kOptionAValue = 4;
constexpr u16 kOptionBValue = 1;

// The part of the state that is this process's own. common is null until ScanInit and after
// ScanFree, and that is how the entries tell whether the driver is started. current is the record
// that the scan follows, not the one the caller holds; ScanSetState brings the two together.
struct Instance {
    ScanCommonVxc* common = nullptr;
    u16 lastMessage = 0;
    std::array<u8, parm::kSize> current{};
    // Given its size by ScanOpen and emptied by closeScanner; transfer copies into it without
    // resizing.
    std::vector<u8> leftover;
    std::string helpNames;
    u16 keysHelp = 0;
    u16 saveAs2135 = 0;
    u16 saveAs3338 = 0;
    u16 anchorBlock = 0;
    u16 ownerWindow = 0;
    /// The model that ScanSetParm and ScanParmsDlg of this process chose.
    const Model* chosen = nullptr;
    // The height asked for, kept while the shorter one of a short page stands in the record.
    u16 keptHeight = 0;
};

Instance& self()
{
    static Instance instance;
    return instance;
}

// Leaves the last message alone, unlike fail, so ScanLastError may still report an earlier
// refusal.
u32 answer(ScanCode code)
{
    return toNumber(code);
}

u32 fail(ScanCode code, Message message)
{
    self().lastMessage = static_cast<u16>(message);
    return answer(code);
}

/// An adapter result as the interface's code, with its message.
u32 fromAdapter(u16 result)
{
    // Adapter results are gathered into a few interface codes. A result that is not listed becomes
    // SystemFailure with the internal message.
    switch (result) {
    case 0:
        return answer(ScanCode::Ok);
    case 1:
    case adapter::toNumber(DssCode::NoAdapter):
    case adapter::toNumber(DssCode::NoDevice):
    case adapter::toNumber(DssCode::NoPort):
        return fail(ScanCode::SystemFailure, Message::NotAttached);
    case adapter::toNumber(DssCode::LockRefused):
    case 311:
        return fail(ScanCode::NoMemory, Message::NoPlaneMemory);
    case adapter::toNumber(DssCode::DeviceFailed):
    case 307:
    case adapter::toNumber(DssCode::NoPageScanned):
        return fail(ScanCode::FeederEmptyModeOne, Message::PageNotInserted);
    case adapter::toNumber(DssCode::NoPage):
        return fail(ScanCode::PageFailed, Message::PageFailed);
    case adapter::toNumber(DssCode::ScanCancelled):
        return fail(ScanCode::ScanCancelled, Message::PageNotInserted);
    default:
        return fail(ScanCode::SystemFailure, Message::Internal);
    }
}

bool isOpen(const ScanCommonVxc& common)
{
    return common.openState == kOpen;
}

// This test comes before the owner and handle tests, since those read the shared state through a
// pointer that is null until ScanInit.
std::optional<u32> refusedUnstarted()
{
    return self().common == nullptr ? std::optional{answer(ScanCode::NotStarted)} : std::nullopt;
}

/// The owner test: started, open, and the caller's process owns the scanner.
std::optional<u32> refusedStranger(bool needOpen = true)
{
    if (const auto refused = refusedUnstarted())
        return refused;
    const ScanCommonVxc& common = *self().common;
    if (needOpen && !isOpen(common))
        return fail(ScanCode::SystemFailure, Message::NotOpen);
    if (common.owner != kernel::currentProcessId())
        return fail(ScanCode::SystemFailure, isOpen(common) ? Message::NotOwner : Message::NotOpen);
    return std::nullopt;
}

std::optional<u32> refusedHandle(u32 handle)
{
    if (handle != self().common->handle)
        return answer(ScanCode::BadHandle);
    return std::nullopt;
}

/// The owner's entries: the owner test, then the handle test.
std::optional<u32> refusedOwnerEntry(u32 handle)
{
    if (const auto refused = refusedStranger())
        return refused;
    return refusedHandle(handle);
}

Record current()
{
    return Record{self().current};
}

/// The default area: the first size that the adapter offered, else the model's largest. The shared
/// answer is written only while nobody has the scanner open.
std::pair<u16, u16> defaultArea(const Model& model)
{
    ScanCommonVxc& common = *self().common;
    if (common.capability.count == 0) {
        if (isOpen(common))
            return {model.largestWidth, model.largestLines};
        common.capability.sizes[0] = model.largestWidth;
        common.capability.sizes[1] = model.largestLines;
    }
    return {common.capability.sizes[0], common.capability.sizes[1]};
}

void defaults(Record record, const Model& model)
{
    const auto [width, lines] = defaultArea(model);
    fillDefaults(record, model, width, lines);
}

/// Removes a process from the waiting line, and those that have ended; the caller holds the queue lock.
void leaveLine(ScanCommonVxc& common, kernel::ProcessId process)
{
    // The others move up and keep their order, and the freed places at the end become 0: 12, 7, 9
    // without 7 is 12, 9, 0. Process 0 removes no living one and closes the gaps, which is how
    // standInLine drops those that have ended.
    auto* end = std::remove_if(common.waiting, common.waiting + kWaiting, [&](kernel::ProcessId id) {
        return id == process || (id != 0 && !kernel::isProcessAlive(id));
    });
    std::fill(end, common.waiting + kWaiting, kernel::ProcessId{0});
}

/// Takes a place in line if there is one free; whether the caller is first. The caller holds the lock.
bool standInLine(ScanCommonVxc& common, kernel::ProcessId process)
{
    leaveLine(common, 0);
    // A process that already stands in line keeps its place, so the call can be repeated. When the
    // line is full the caller gets no place and false, and may find one at a later call.
    auto* place = std::find(common.waiting, common.waiting + kWaiting, process);
    if (place == common.waiting + kWaiting) {
        place = std::find(common.waiting, common.waiting + kWaiting, kernel::ProcessId{0});
        if (place != common.waiting + kWaiting)
            *place = process;
    }
    return common.waiting[0] == process;
}

// newPage is what makes transfer start a scan. It goes to 0 when a scan starts and stays there
// after the last byte, until an entry such as ScanEndPage or ScanAreaEject sets it again. While it
// is already set, the other fields are left alone.
void pageReset(ScanCommonVxc& common)
{
    if (common.newPage == 0) {
        common.newPage = 1;
        common.moreData = 0;
        common.pageCleared = 0;
    }
}

/// The page reset, and the leftover bytes and the page count too.
void flush(ScanCommonVxc& common)
{
    pageReset(common);
    common.leftoverCount = 0;
    common.sequence = 0;
}

// The flag goes down before the call, so a plane is given back once even if the adapter refuses.
// Without a plane the answer is 0, which lets callers free it without asking first.
u16 freePagePlane(ScanCommonVxc& common)
{
    if (common.planeAllocated == 0)
        return 0;
    common.planeAllocated = 0;
    return DSSFREEPLANE(common.pagePlane);
}

u32 ratioValue(std::span<const u8> record, size_t at, u16 unit)
{
    // The factor 254/100 turns a value per centimetre into one per inch: 100/1 becomes 25,400/100
    // = 254. The products are formed in 64 bits so that a large numerator does not wrap. A zero
    // denominator gives 0, which ScanSetState refuses.
    u64 numerator = get32(record, at);
    u64 denominator = get32(record, at + 4);
    if (unit == parm::kOtherUnit) {
        numerator *= 254;
        denominator *= 100;
    }
    return denominator == 0 ? 0 : static_cast<u32>(numerator / denominator);
}

/// The resolution that the model takes for a value asked for.
u32 forcedResolution(const Model& model, u32 value)
{
    // Whatever is asked, the scan runs at a value of this list: on adapter type 4 a request for
    // 250 becomes 200.
    if (model.adapterType == 2)
        return 240;
    if (model.adapterType == 4)
        return value == 300 ? 300 : 200;
    return 200;
}

/// The area limit that the scan is started with, by the horizontal resolution.
DssArea scanLimit(u32 dpi, std::span<const u8> record)
{
    const u32 right = u32{get16(record, parm::kLeft)} + get16(record, parm::kWidth);
    const u32 bottom = u32{get16(record, parm::kTop)} + get16(record, parm::kHeight);
    switch (dpi) {
    case 200:
        return right <= 1696 || bottom <= 2800 ? DssArea{0, 0, 1696, 2800} : DssArea{0, 0, 2192, 3400};
    case 300:
        return {0, 0, 2544, 4200};
    case 120:
        return {0, 0, 1016, 1320};
    default:
        return {0, 0, 2032, 2641};
    }
}

u32 startScan()
{
    Instance& instance = self();
    ScanCommonVxc& common = *instance.common;
    const Record record = current();
    const DssResolution resolution{get32(record, parm::kXResolution), get32(record, parm::kXResolution + 4),
                                   get32(record, parm::kYResolution), get32(record, parm::kYResolution + 4)};
    // The area goes in as the limit and is read again after the call for the number of lines.
    DssArea area = scanLimit(ratioValue(record, parm::kXResolution, get16(record, parm::kUnit)), record);
    const u16 scanned = DSSSCANSTART(common.pagePlane, get16(record, parm::kBits), &resolution, &area);
    if (scanned != 0)
        return fromAdapter(scanned);
    const u16 top = get16(record, parm::kTop);
    // transfer restores this height after the last byte, since the cut below holds for this page
    // only.
    instance.keptHeight = get16(record, parm::kHeight);
    // A page shorter than the area cuts the height: with top 100, height 2,700 and 2,500 lines the
    // record gets 2,400. A page that ends above the top edge leaves 0.
    if (area.lines != 0 && area.lines <= u32{top} + get16(record, parm::kHeight))
        put16(record, parm::kHeight, static_cast<u16>(area.lines > top ? area.lines - top : 0));
    // Set only after a start that worked, so a failed one leaves the page new and the next
    // transfer tries again.
    common.newPage = 0;
    common.leftoverCount = 0;
    return answer(ScanCode::Ok);
}

void fillHeader(u8* header, u32 bytes)
{
    const Record record = current();
    const u16 rowBytes = get16(record, parm::kRowBytes);
    std::span<u8> out{header, header::kSize};
    put16(out, header::kLength, header::kSize);
    std::memcpy(header + header::kXResolution, record.data() + parm::kXResolution, 8);
    std::memcpy(header + header::kYResolution, record.data() + parm::kYResolution, 8);
    put16(out, 26, get16(record, parm::kUnit));
    // Only whole rows count: 1,000 bytes at 212 a row are 4 lines.
    put16(out, header::kLines, static_cast<u16>(rowBytes == 0 ? 0 : bytes / rowBytes));
    put16(out, header::kLineBytes, rowBytes);
    put16(out, header::kBits, get16(record, parm::kBits));
    put16(out, header::kCompression, record[parm::kFormat]);
    header[36] = 0;
    // The header carries one more than the stored number: 1 after ScanOpen or a flush, 6 after
    // ScanSetSeqNum with 5.
    put32(out, header::kSequence, self().common->sequence + 1);
}

/// Hands the page's bytes over; the interface's answer.
u32 transfer(u8* buffer, u32* count, u8** header)
{
    // Works in up to three steps: it starts the scan if the page is new, then hands over what was
    // left of the last row, then takes further rows from the plane. The answer is MoreData while
    // bytes of the page remain, and Ok once the last has gone. The line counters live in the
    // shared state but the leftover in this process, so one process must fetch the whole page.
    Instance& instance = self();
    ScanCommonVxc& common = *instance.common;
    const Record record = current();
    if (common.planeAllocated == 0)
        return fail(ScanCode::SystemFailure, Message::NoPlane);
    if (header != nullptr) {
        // A header brought by the caller tells its own size in its first two bytes. One made here
        // goes to the caller through the pointer, with that size filled in.
        if (*header != nullptr) {
            if (get16({*header, 2}, 0) < header::kSize)
                return fail(ScanCode::HeaderTooShort, Message::HeaderTooShort);
        } else {
            auto made = kernel::allocateSegment(header::kSize);
            if (!made)
                return fail(ScanCode::NoMemory, Message::NoHeaderMemory);
            *header = static_cast<u8*>(*made);
            put16({*header, 2}, 0, header::kSize);
        }
    }
    if (common.newPage != 0) {
        if (const u32 started = startScan(); started != answer(ScanCode::Ok))
            return started;
        // Read only after startScan, which may have lowered the height. Later calls for the same
        // page continue from these counters.
        common.areaLeft = get16(record, parm::kLeft);
        common.areaTop = get16(record, parm::kTop);
        common.nextLine = common.areaTop;
        common.areaWidth = get16(record, parm::kWidth);
        common.linesLeft = get16(record, parm::kHeight);
    }
    const u32 rowBytes = get16(record, parm::kRowBytes);
    // Without a buffer the caller asks only for the size: 212 bytes by 2,800 lines is 593,600. The
    // scan has been started by now, and moreData lets ScanGetData fetch the page.
    if (buffer == nullptr) {
        *count = rowBytes * get16(record, parm::kHeight);
        common.moreData = 1;
        common.leftoverCount = 0;
        // The header tells the page's shape before its bytes are asked for.
        if (header != nullptr)
            fillHeader(*header, *count);
        return answer(ScanCode::MoreData);
    }

    const u32 asked = *count;
    u32 given = 0;
    u32 result = answer(ScanCode::Ok);
    // Whole rows of the plane are extracted: a width that is no whole number of bytes is rounded up, as the
    // row length is.
    const auto extract = [&](u8* target, u32 lines) {
        const DssArea area{common.areaLeft, common.nextLine, static_cast<u16>(rowBytes * 8),
                           static_cast<u16>(lines)};
        return DSSEXTRACTAREA(common.pagePlane, &area, target);
    };
    // Greater, not equal: when the leftover just fits, the other branch hands it all over and can
    // see whether the page is done. With 212 left and 100 asked, 100 go out, the offset moves on
    // by 100 and 112 stay.
    if (common.leftoverCount > asked) {
        std::memcpy(buffer, instance.leftover.data() + common.leftoverOffset, asked);
        common.leftoverOffset += asked;
        common.leftoverCount -= asked;
        given = asked;
        common.moreData = 1;
        result = answer(ScanCode::MoreData);
    } else {
        std::memcpy(buffer, instance.leftover.data() + common.leftoverOffset, common.leftoverCount);
        given = common.leftoverCount;
        common.leftoverCount = 0;
        common.leftoverOffset = 0;
        // Whole rows go straight into the caller's buffer. With rows of 212 bytes, 1,000 asked and
        // nothing left over, 4 rows fill 848 bytes and leave room for 152.
        const u32 whole = rowBytes == 0 ? 0 : std::min<u32>((asked - given) / rowBytes, common.linesLeft);
        if (whole > 0) {
            if (const u16 extracted = extract(buffer + given, whole); extracted != 0)
                return fromAdapter(extracted);
            common.nextLine = static_cast<u16>(common.nextLine + whole);
            common.linesLeft = static_cast<u16>(common.linesLeft - whole);
            given += whole * rowBytes;
        }
        if (common.linesLeft > 0) {
            if (const u16 extracted = extract(common.lineBuffer, 1); extracted != 0)
                return fromAdapter(extracted);
            // The next row is split: in that example 152 bytes fill the buffer and the other 60
            // wait as leftover. If the whole rows fit exactly, part is 0 and the entire row waits,
            // so that MoreData is answered and the next call has bytes to give.
            const u32 part = asked - given;
            std::memcpy(buffer + given, common.lineBuffer, part);
            std::memcpy(instance.leftover.data(), common.lineBuffer + part, rowBytes - part);
            common.leftoverCount = rowBytes - part;
            common.leftoverOffset = 0;
            // The row counts as read although part of it waits, which ScanGetData allows for when
            // it counts lines.
            ++common.nextLine;
            --common.linesLeft;
            given = asked;
            common.moreData = 1;
            result = answer(ScanCode::MoreData);
        } else {
            *count = given;
            // Only in this branch can fewer bytes be given than asked, so the count is written
            // here and otherwise stands.
            common.moreData = 0;
        }
    }
    // The leftover is kept as the adapter gave it, so each byte is inverted once, when it goes
    // out.
    for (u32 i = 0; i < given; ++i)
        buffer[i] = static_cast<u8>(~buffer[i]);
    if (header != nullptr)
        fillHeader(*header, given);
    // The end of the page: the record gets its full height back for the next one, and the plane
    // goes, so a further transfer needs a new one from newPagePlane.
    if (common.moreData == 0) {
        put16(record, parm::kHeight, instance.keptHeight);
        freePagePlane(common);
    }
    return result;
}

/// Frees the page's plane and makes one for the next: wide enough for the record's area, in whole words.
u32 newPagePlane()
{
    ScanCommonVxc& common = *self().common;
    const Record record = current();
    freePagePlane(common);
    const u32 right = u32{get16(record, parm::kLeft)} + get16(record, parm::kWidth);
    // Rounds past the right edge, even when that is a whole word already: 1,696 becomes 106 * 16 +
    // 16 = 1,712. An area that ends at 0 gives width 0.
    const u16 width = static_cast<u16>(right == 0 ? 0 : right / 16 * 16 + 16);
    const u16 lines = static_cast<u16>(get16(record, parm::kTop) + get16(record, parm::kHeight));
    const u16 made = DSSALLOCATEPLANE(&common.pagePlane, width, lines, 1);
    if (made == adapter::toNumber(DssCode::NoRoom))
        return fail(ScanCode::NoMemory, Message::NoPlaneMemory);
    if (made != 0)
        return fail(ScanCode::SystemFailure, Message::NoPlane);
    // Set only now, so that freePagePlane does not free a plane that was not made.
    common.planeAllocated = 1;
    return answer(ScanCode::Ok);
}

u32 scanArea(u32 handle, u8** header, void* buffer, u32* count, bool eject)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    if (count == nullptr)
        return fail(ScanCode::BadArgument, Message::NullLength);
    if (header == nullptr)
        return fail(ScanCode::BadArgument, Message::NullHeaderPointer);
    ScanCommonVxc& common = *self().common;
    // Only the eject form makes the page new here. The other form drops what was left of the last
    // one and starts a scan only if the page was already new.
    if (eject) {
        if (common.newPage == 0)
            common.newPage = 1;
    } else {
        common.leftoverCount = 0;
        common.linesLeft = 0;
    }
    // transfer refuses to work without a plane, so this comes first; a plane left from an earlier
    // page is freed by it.
    if (const u32 made = newPagePlane(); made != answer(ScanCode::Ok))
        return made;
    const u32 result = transfer(static_cast<u8*>(buffer), count, header);
    // MoreData keeps the plane for ScanGetData, Ok has already freed it in transfer, and after a
    // failure it is freed here.
    if (result != answer(ScanCode::Ok) && result != answer(ScanCode::MoreData))
        freePagePlane(common);
    return result;
}

u32 closeScanner()
{
    // Undoes ScanOpen: ends the page, gives up the ownership, unlocks the scanner, releases the
    // device semaphore and balances the DSSINIT. All steps are carried out even if the release
    // fails, and that failure is reported only at the end. The caller has checked that this
    // process is the owner.
    Instance& instance = self();
    ScanCommonVxc& common = *instance.common;
    common.newPage = 1;
    freePagePlane(common);
    common.owner = 0;
    common.ownerThread = 0;
    DSSSCANUNLOCK();
    const kernel::Error released = common.device.release();
    common.openState = kClosed;
    DSSFREE();
    instance.leftover.clear();
    if (failed(released))
        return fail(ScanCode::SystemFailure, Message::SemaphoreClear);
    return answer(ScanCode::Ok);
}

} // namespace

// Gives a pointer into kModels, on which runScanDialog relies when it takes the index from it.
const Model* modelNamed(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const Model& model : kModels)
        if (model.name == name)
            return &model;
    return nullptr;
}

const Model* modelOfType(u16 adapterType)
{
    for (const Model& model : kModels)
        if (model.adapterType == adapterType)
            return &model;
    return nullptr;
}

} // namespace lumaris::drivers::vxc

using namespace lumaris;
using namespace lumaris::drivers;
using namespace lumaris::drivers::vxc;

extern "C" u32 ScanInit()
{
    Instance& instance = self();
    if (instance.common != nullptr)
        return answer(ScanCode::AlreadyStarted);
    auto* common = kernel::librarySharedData<ScanCommonVxc>(kLibrary, [](ScanCommonVxc& fresh) {
        fresh.openState = kClosed;
        fresh.newPage = 1;
        fresh.infoOne = kInfoOne;
    });
    if (common == nullptr)
        return fail(ScanCode::NoMemory, Message::Internal);
    instance.common = common;
    instance.lastMessage = 0;
    // Only the length is set here; the rest of the record stays as it was until ScanOpen fills in
    // the defaults.
    put16(current(), parm::kLength, parm::kSize);
    // Another process's scanner keeps its page and its sizes.
    if (!isOpen(*common)) {
        common->infoOne = kInfoOne;
        common->newPage = 1;
        common->capability.count = 0;
    }
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanFree()
{
    Instance& instance = self();
    if (instance.common == nullptr)
        return answer(ScanCode::NotStarted);
    instance.helpNames.clear();
    // Must come before the pointer is dropped, since closeScanner works through it. Another
    // process's scanner is left open.
    if (isOpen(*instance.common) && instance.common->owner == kernel::currentProcessId())
        closeScanner();
    instance.common = nullptr;
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanOpen(const char* device, u32 timeout, u32* handle)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    // Asks the adapter first, then queues, and writes the open scanner's state only once the
    // device semaphore is held. After a DSSINIT that worked, each refusal calls DSSFREE, because
    // closeScanner does so only for an opened scanner.
    Instance& instance = self();
    ScanCommonVxc& common = *instance.common;
    const kernel::ProcessId me = kernel::currentProcessId();
    // The owner may not open twice; it is told so before it can queue behind itself.
    if (isOpen(common) && common.owner == me)
        return answer(ScanCode::Busy);
    if (device == nullptr || handle == nullptr)
        return fail(ScanCode::BadArgument, Message::BadPointer);
    if (DSSINIT() != 0)
        return fail(ScanCode::SystemFailure, Message::AdapterStartFailed);
    u16 type = 0;
    u16 status = 0;
    adapter::DssScanSizes sizes;
    if (DSSSCANQUERY(&type, &status, &sizes) != 0) {
        DSSFREE();
        return fail(ScanCode::SystemFailure, Message::Unavailable);
    }
    const Model* model = modelOfType(type);
    if (model == nullptr) {
        DSSFREE();
        return fail(ScanCode::SystemFailure, Message::NotAttached);
    }
    if (model->name != device) {
        DSSFREE();
        return fail(ScanCode::UnknownDevice, Message::UnknownDevice);
    }

    const i64 start = kernel::ticks();
    for (;;) {
        bool first = false;
        {
            // The queue lock is held just for the look at the line, not during the wait, so that
            // others can join and leave meanwhile.
            kernel::SemaphoreLock line{common.queueLock, kQueueWait};
            if (!line) {
                DSSFREE();
                return fail(ScanCode::SystemFailure, Message::SemaphoreRequest);
            }
            first = standInLine(common, me);
        }
        const i64 passed = kernel::ticks() - start;
        // With a timeout of 1,000 and 800 passed, 200 are left and the waits below take 200
        // instead of 250. Past the limit it is 0, not negative.
        const kernel::Milliseconds left =
            timeout == kNoLimit ? kernel::kForever
                                : static_cast<kernel::Milliseconds>(std::max<i64>(0, i64{timeout} - passed));
        if (first) {
            // Only the first in line asks for the device, which keeps the order of the line. A
            // timeout of 0 still gets this one try, as the test for no time left comes after it.
            const kernel::Error got = common.device.request(std::min(left, kRetry));
            if (kernel::acquired(got))
                break;
            if (got != kernel::Error::TimedOut) {
                kernel::SemaphoreLock line{common.queueLock, kQueueWait};
                leaveLine(common, me);
                DSSFREE();
                return fail(ScanCode::Busy, Message::SemaphoreRequest);
            }
        }
        if (left == 0) {
            kernel::SemaphoreLock line{common.queueLock, kQueueWait};
            leaveLine(common, me);
            DSSFREE();
            return fail(ScanCode::Busy, Message::SemaphoreRequest);
        }
        if (!first)
            kernel::sleep(std::min(left, kRetry));
    }
    {
        // With the device held the place in line is given up, and the next process becomes first
        // and waits on the device.
        kernel::SemaphoreLock line{common.queueLock, kQueueWait};
        leaveLine(common, me);
    }
    common.openState = kOpen;
    common.owner = me;
    common.ownerThread = kernel::currentThreadId();
    common.adapterType = type;
    common.adapterStatus = status;
    common.capability = sizes;
    common.dialogKind = model->dialogKind;
    std::memset(common.deviceName, 0, sizeof common.deviceName);
    std::memcpy(common.deviceName, model->name.data(), model->name.size());
    common.newPage = 1;
    common.moreData = 0;
    common.pageCleared = 0;
    common.leftoverCount = 0;
    common.sequence = 0;
    common.planeAllocated = 0;
    common.handle = kHandle;
    // Needs the sizes stored above, since the default area comes from them.
    defaults(current(), *model);
    instance.leftover.assign(kLeftoverBuffer, 0);
    *handle = kHandle;
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanClose(u32 handle)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    ScanCommonVxc& common = *self().common;
    {
        // A process that waits in line without owning the scanner is taken out of it too. If the
        // lock is not had in time, the close goes on without this.
        kernel::SemaphoreLock line{common.queueLock, kQueueWait};
        if (line)
            leaveLine(common, kernel::currentProcessId());
    }
    if (!isOpen(common))
        return answer(ScanCode::Ok);
    if (const auto refused = refusedStranger(false))
        return *refused;
    if (const auto refused = refusedHandle(handle))
        return *refused;
    return closeScanner();
}

extern "C" u32 ScanQueryDevNames(char* buffer, u16 size)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (buffer == nullptr)
        return fail(ScanCode::BadArgument, Message::BadNamesPointer);
    // Seventeen bytes are needed: two names of 7, a zero after each and one more zero that ends
    // the list.
    if (size <= kNamesRoom)
        return answer(ScanCode::NamesBufferTooShort);
    std::memset(buffer, 0, kNamesRoom + 1);
    std::memcpy(buffer, "B&H2135", 7);
    std::memcpy(buffer + 8, "B&H3338", 7);
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanQueryInfo(const char* device, u16 id, u16* value)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (value == nullptr)
        return fail(ScanCode::BadArgument, Message::BadPointer);
    if (id != 1) {
        if (device == nullptr)
            return fail(ScanCode::BadArgument, Message::BadNamesPointer);
        if (modelNamed(device) == nullptr)
            return fail(ScanCode::UnknownDevice, Message::UnknownDevice);
    }
    switch (id) {
    case 0:
        *value = get16(current(), parm::kLength);
        return answer(ScanCode::Ok);
    case 1:
        *value = self().common->infoOne;
        return answer(ScanCode::Ok);
    case 2:
        *value = kInfoNamesLength;
        return answer(ScanCode::Ok);
    case 3:
        *value = header::kSize;
        return answer(ScanCode::Ok);
    default:
        return fail(ScanCode::UnknownInfoId, Message::BadInfoId);
    }
}

extern "C" u32 ScanQueryParm(u8* record, u16 id, void* value)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (value == nullptr)
        return fail(ScanCode::BadArgument, Message::BadPointer);
    if (record == nullptr)
        return fail(ScanCode::BadArgument, Message::BadRecord);
    const std::span<const u8> bytes{record, parm::kSize};
    auto* out = static_cast<u8*>(value);
    switch (static_cast<ParmId>(id)) {
    case ParmId::Defaults:
        put32({out, 4}, 0, 1);
        return answer(ScanCode::Ok);
    case ParmId::Resolution:
        // Two ratios of 8 bytes, horizontal and vertical, and the 2-byte unit, the same layout
        // that ScanSetParm takes.
        std::memcpy(out, record + parm::kXResolution, 18);
        return answer(ScanCode::Ok);
    case ParmId::Bits:
        put16({out, 2}, 0, get16(bytes, parm::kBits));
        return answer(ScanCode::Ok);
    case ParmId::Area:
        std::memcpy(out, record + parm::kLeft, 8);
        return answer(ScanCode::Ok);
    case ParmId::Compression:
        put16({out, 2}, 0, bytes[parm::kFormat]);
        return answer(ScanCode::Ok);
    case ParmId::Feeder:
        put16({out, 2}, 0, 0);
        return answer(ScanCode::Ok);
    default:
        return fail(ScanCode::BadArgument, Message::BadParameterId);
    }
}

namespace {

/// Whether an area fits what the model scans at the record's resolution; models without limits take any.
bool areaFits(const Model& model, std::span<const u8> record, const u16* area)
{
    // The area holds left, top, width and height. The edges are added in 32 bits, so that a large
    // offset cannot wrap to a small sum. On adapter type 4 at 200, left 100 and width 2,100 end at
    // 2,200, past 2,192, and are refused.
    const u32 right = u32{area[0]} + area[2];
    const u32 bottom = u32{area[1]} + area[3];
    const bool nonzero = area[2] != 0 && area[3] != 0;
    if (model.adapterType == 5)
        return nonzero && right <= 1696 && bottom <= 2800;
    if (model.adapterType == 4) {
        // The limits follow the resolution already in the record, so the larger area of 300 is
        // accepted only after that resolution is set.
        const u32 dpi = ratioValue(record, parm::kXResolution, get16(record, parm::kUnit));
        if (dpi == 200)
            return nonzero && right <= 2192 && bottom <= 3400;
        if (dpi == 300)
            return nonzero && right <= 2544 && bottom <= 4200;
    }
    return true;
}

} // namespace

extern "C" u32 ScanSetParm(const char* device, u8* record, u16 id, void* value)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (record == nullptr)
        return fail(ScanCode::BadArgument, Message::BadRecord);
    if (device == nullptr)
        return fail(ScanCode::BadArgument, Message::BadNamesPointer);
    const Model* model = modelNamed(device);
    if (model == nullptr)
        return fail(ScanCode::UnknownDevice, Message::UnknownDevice);
    Instance& instance = self();
    instance.chosen = model;
    ScanCommonVxc& common = *instance.common;
    // The open scanner's model stays whatever another process chooses.
    if (!isOpen(common)) {
        std::memset(common.deviceName, 0, sizeof common.deviceName);
        std::memcpy(common.deviceName, model->name.data(), model->name.size());
        common.dialogKind = model->dialogKind;
    }
    if (value == nullptr && id != 0)
        return fail(ScanCode::BadArgument, Message::BadPointer);
    const Record bytes{record, parm::kSize};
    switch (static_cast<ParmId>(id)) {
    case ParmId::Defaults:
        defaults(bytes, *model);
        return answer(ScanCode::Ok);
    case ParmId::Resolution: {
        if (model->adapterType != 4)
            return fail(ScanCode::NotSettable, Message::UnsupportedResolution);
        const auto* given = static_cast<const u8*>(value);
        const std::span<const u8> ratio{given, 18};
        const u16 unit = get16(ratio, 16);
        if (unit != parm::kInches && unit != parm::kOtherUnit)
            return fail(ScanCode::BadArgument, Message::BadUnit);
        const u32 dpi = ratioValue(ratio, 0, unit);
        if (dpi != 200 && dpi != 300)
            return fail(ScanCode::BadArgument, Message::UnsupportedResolution);
        const u16 area[] = {get16(bytes, parm::kLeft), get16(bytes, parm::kTop), get16(bytes, parm::kWidth),
                            get16(bytes, parm::kHeight)};
        // An area already in the record must fit the new resolution: one that is 2,544 wide at 300
        // has to be made smaller before 200 is accepted. Going to 300 needs no test, as what fits
        // at 200 lies within 2,544 by 4,200.
        if (dpi == 200 && (u32{area[0]} + area[2] > 2192 || u32{area[1]} + area[3] > 3400))
            return fail(ScanCode::BadArgument, Message::BadArea);
        std::memcpy(record + parm::kXResolution, given, 18);
        return answer(ScanCode::Ok);
    }
    case ParmId::Bits:
        return fail(ScanCode::NotSettable, Message::BadBits);
    case ParmId::Compression:
        return fail(ScanCode::NotSettable, Message::BadCompression);
    case ParmId::Feeder:
        return answer(ScanCode::NotSettable);
    case ParmId::Area: {
        const auto* area = static_cast<const u16*>(value);
        if (!areaFits(*model, bytes, area))
            return fail(ScanCode::BadArgument, Message::BadArea);
        std::memcpy(record + parm::kLeft, area, 8);
        return answer(ScanCode::Ok);
    }
    default:
        return fail(ScanCode::UnknownInfoId, Message::BadParameterId);
    }
}

extern "C" u32 ScanSetState(u32 handle, u8* record)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    if (record == nullptr)
        return fail(ScanCode::BadArgument, Message::BadRecord);
    // Two records are brought in line: the caller's, corrected in place so that it shows what will
    // be scanned, and this process's own, which the scan uses. The refusals all come before the
    // first write to either, so a bad record leaves both as they were.
    Instance& instance = self();
    ScanCommonVxc& common = *instance.common;
    // A leftover of the old page would not match a new row length, so it is dropped before the
    // tests.
    common.leftoverCount = 0;
    common.linesLeft = 0;
    const Record given{record, parm::kSize};
    // Not null, since ScanOpen took this type only after finding its model.
    const Model& model = *modelOfType(common.adapterType);
    const u16 unit = get16(given, parm::kUnit);
    if (unit != parm::kInches && unit != parm::kOtherUnit)
        return fail(ScanCode::BadArgument, Message::BadUnit);
    if (given[parm::kFormat] != parm::kRawFormat)
        return fail(ScanCode::BadArgument, Message::BadCompression);
    // The line buffer holds a row of at most 2,544 pels.
    const u16 width = get16(given, parm::kWidth);
    if (width == 0 || width > kMostPels || get16(given, parm::kHeight) == 0)
        return fail(ScanCode::BadArgument, Message::BadArea);
    u32 resolutions[2] = {};
    const std::pair<size_t, Message> axes[] = {{parm::kXResolution, Message::BadXResolution},
                                               {parm::kYResolution, Message::BadYResolution}};
    for (size_t axis = 0; axis < 2; ++axis) {
        // Converted with the unit as given, before the record's unit is overwritten with inches
        // below.
        const u32 value = ratioValue(given, axes[axis].first, unit);
        if (value == 0)
            return fail(ScanCode::BadArgument, axes[axis].second);
        resolutions[axis] = forcedResolution(model, value);
    }
    // The resolution is kept in dots per inch: a value of the other unit would reach the scan unconverted.
    const Record kept = current();
    for (size_t axis = 0; axis < 2; ++axis) {
        const size_t at = axes[axis].first;
        // The caller's ratio is rewritten only when it changes in value or unit: 400/2 in inches
        // stays, while 250/1 on adapter type 4 becomes 200/1. The kept ratio gets the denominator
        // 1 in either case.
        const bool forced = resolutions[axis] != ratioValue(given, at, unit) || unit != parm::kInches;
        put32(kept, at, resolutions[axis]);
        put32(kept, at + 4, 1);
        if (forced) {
            put32(given, at, resolutions[axis]);
            put32(given, at + 4, 1);
        }
    }
    put16(given, parm::kUnit, parm::kInches);
    put16(kept, parm::kUnit, parm::kInches);
    std::memcpy(kept.data() + parm::kLeft, record + parm::kLeft, 8);
    if (get16(given, parm::kBits) != 1)
        put16(given, parm::kBits, 1);
    put16(kept, parm::kBits, 1);
    // A started byte counts as a whole one: 1,697 pels take 213 bytes.
    const u16 rowBytes = static_cast<u16>((width + 7) / 8);
    if (get16(given, parm::kRowBytes) != rowBytes)
        put16(given, parm::kRowBytes, rowBytes);
    put16(kept, parm::kRowBytes, rowBytes);
    kept[parm::kFormat] = parm::kRawFormat;
    // The level of 50 that the dialog writes for this option comes down to 3 here.
    if (get16(given, parm::kOptionA) == kOptionAValue && get16(given, parm::kLevelA) > kLevelALimit)
        put16(given, parm::kLevelA, kLevelALimit);
    if (get16(given, parm::kOptionB) == kOptionBValue && get16(given, parm::kLevelB) > kLevelBLimit)
        put16(given, parm::kLevelB, kLevelBLimit);
    // Copied after the levels are cut, so that the kept record gets the cut values.
    for (const size_t at : parm::kCopiedOptions)
        put16(kept, at, get16(given, at));
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanArea(u32 handle, u8** header, void* buffer, u32* count)
{
    return scanArea(handle, header, buffer, count, false);
}

extern "C" u32 ScanAreaEject(u32 handle, u8** header, void* buffer, u32* count)
{
    return scanArea(handle, header, buffer, count, true);
}

extern "C" u32 ScanGetData(u32 handle, void* buffer, u32* count, u8* header)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    if (buffer == nullptr)
        return fail(ScanCode::BadArgument, Message::NullBuffer);
    if (count == nullptr)
        return fail(ScanCode::BadArgument, Message::NullLength);
    ScanCommonVxc& common = *self().common;
    if (common.moreData == 0) {
        *count = 0;
        return answer(ScanCode::NoDataPending);
    }
    u32 result = transfer(static_cast<u8*>(buffer), count, nullptr);
    // The codes change their meaning here: more to come is Ok, and the call that hands over the
    // last bytes answers NoDataPending with their number in the count.
    if (result == answer(ScanCode::MoreData))
        result = answer(ScanCode::Ok);
    else if (result == answer(ScanCode::Ok))
        result = answer(ScanCode::NoDataPending);
    if (header != nullptr) {
        // Complete rows since the top of the page, not of this call: if the first 1,000 bytes were
        // fetched at 212 a row, five rows are read, one of them in part, and the header says 4.
        const u16 lines =
            static_cast<u16>(common.nextLine - common.areaTop - (common.leftoverCount != 0 ? 1 : 0));
        put16({header, header::kSize}, header::kLines, lines);
    }
    return result;
}

extern "C" u32 ScanEndPage(u32 handle)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    pageReset(*self().common);
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanFlush(u32 handle)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    flush(*self().common);
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanReset(u32 handle)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    ScanCommonVxc& common = *self().common;
    flush(common);
    if (const u16 freed = freePagePlane(common); freed != 0) {
        common.openState = kClosed;
        self().lastMessage = freed;
        return answer(ScanCode::SystemFailure);
    }
    // What ScanSetState put into the record is lost here, so it has to be called again for other
    // than the default values.
    defaults(current(), *modelOfType(common.adapterType));
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanPause(u32 handle)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (const auto refused = refusedHandle(handle))
        return *refused;
    return answer(ScanCode::NotSupported);
}

extern "C" u32 ScanRestart(u32 handle, u32 sequence)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    ScanCommonVxc& common = *self().common;
    pageReset(common);
    common.sequence = sequence;
    return answer(ScanCode::NotSupported);
}

extern "C" u32 ScanSetSeqNum(u32 handle, u32 sequence)
{
    if (const auto refused = refusedOwnerEntry(handle))
        return *refused;
    self().common->sequence = sequence;
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanQueryCLT(u8* record, u8* table)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (record == nullptr)
        return fail(ScanCode::BadArgument, Message::BadPointer);
    if (table == nullptr)
        return fail(ScanCode::BadArgument, Message::BadColourPointer);
    if (get16({record, parm::kSize}, parm::kBits) != 1)
        return fail(ScanCode::BadArgument, Message::BadBits);
    // Two colours of three bytes each: pel 0 is black and pel 1 white, which fits the inverted
    // data that transfer gives.
    std::memset(table, 0, 3);
    std::memset(table + 3, 0xFF, 3);
    return answer(ScanCode::Ok);
}

extern "C" u32 ScanSetEnv(const char* device, u16 id, u16* value)
{
    enum EnvId : u16 { kHelpNames = 0, kKeysHelp = 1, kSaveAs = 2, kAnchor = 3, kOwnerWindow = 4 };
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (device == nullptr || value == nullptr)
        return answer(ScanCode::UnknownDevice);
    Instance& instance = self();
    switch (id) {
    case kHelpNames:
        // For this item the value points to text and not to a number.
        instance.helpNames = reinterpret_cast<const char*>(value);
        return answer(ScanCode::Ok);
    case kKeysHelp:
        instance.keysHelp = *value;
        return answer(ScanCode::Ok);
    case kSaveAs:
        if (*value > 1)
            return answer(ScanCode::BadArgument);
        // Among the dialogs only these two have a third button.
        if (std::string_view{device} == "B&H2135")
            instance.saveAs2135 = *value;
        else if (std::string_view{device} == "B&H3338")
            instance.saveAs3338 = *value;
        else
            return answer(ScanCode::UnknownDevice);
        return answer(ScanCode::Ok);
    case kAnchor:
        instance.anchorBlock = *value;
        return answer(ScanCode::Ok);
    case kOwnerWindow:
        if (*value == 0)
            return answer(ScanCode::BadArgument);
        instance.ownerWindow = *value;
        return answer(ScanCode::Ok);
    default:
        return answer(ScanCode::UnknownInfoId);
    }
}

extern "C" u32 ScanParmsDlg(const char* device, u8* record)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (record == nullptr)
        return fail(ScanCode::BadArgument, Message::BadRecord);
    if (device == nullptr)
        return fail(ScanCode::BadArgument, Message::BadNamesPointer);
    const Model* model = modelNamed(device);
    if (model == nullptr)
        return answer(ScanCode::UnknownDevice);
    Instance& instance = self();
    instance.chosen = model;
    const Record bytes{record, parm::kSize};
    // Length 0 marks a record that is not filled, and the dialog then starts from the model's
    // defaults.
    if (get16(bytes, parm::kLength) == 0)
        defaults(bytes, *model);
    // The dialogs live in a module of their own, loaded for the dialog's time only.
    const auto resources = kernel::Module::load(dialog::kResourceModule);
    if (!resources)
        return fail(ScanCode::SystemFailure, Message::LoadModuleFailed);
    using ResourcesEntry = const win::Resources*();
    // The table comes from the loaded module, so resources must live until runScanDialog has
    // returned.
    const auto entry = resources->entry<ResourcesEntry>(dialog::kResourcesEntry);
    const win::Resources* table = entry ? (*entry)() : nullptr;
    if (table == nullptr)
        return fail(ScanCode::SystemFailure, Message::LoadModuleFailed);
    const bool saveAs = (model->adapterType == 5 && instance.saveAs2135 == 1) ||
                        (model->adapterType == 4 && instance.saveAs3338 == 1);
    // The help belongs to the anchor block given through ScanSetEnv or else the calling thread's, and the
    // window given there owns the dialog, else the active one: without them nobody could work it.
    if (instance.anchorBlock == 0 && win::anchorBlockOf(win::kDesktop) == 0)
        return fail(ScanCode::NoAnchorBlock, Message::NoAnchorBlock);
    const win::Window owner =
        instance.ownerWindow != 0 ? win::Window{instance.ownerWindow} : win::kDesktop.activeChild();
    if (!owner)
        return fail(ScanCode::NoOwnerWindow, Message::NoActiveWindow);
    switch (runScanDialog(*table, owner, *model, record, saveAs, instance.helpNames)) {
    case kDialogKept:
        return answer(ScanCode::Ok);
    case kDialogSavedAs:
        return answer(ScanCode::SavedAs);
    case kDialogCancelled:
        return answer(ScanCode::DialogCancelled);
    case kDialogFailed:
        break;
    }
    return fail(ScanCode::SystemFailure, Message::Internal);
}

extern "C" u32 ScanLastError(char* buffer, u16 size)
{
    if (const auto refused = refusedUnstarted())
        return *refused;
    if (buffer == nullptr || size == 0)
        return answer(ScanCode::BadArgument);
    const Instance& instance = self();
    if (instance.lastMessage == 0)
        return answer(ScanCode::NoErrorRecorded);
    const auto module = kernel::Module::findLoaded(kLibrary);
    if (!module)
        return answer(ScanCode::SystemFailure);
    const auto text = module->text(instance.lastMessage);
    if (!text)
        return answer(ScanCode::NoMessageText);
    // One byte is kept for the closing zero: a size of 10 takes at most 9 characters. Size 0 was
    // refused above, so the subtraction cannot wrap.
    const size_t copied = std::min<size_t>(text->size(), size - 1U);
    std::memcpy(buffer, text->data(), copied);
    buffer[copied] = '\0';
    return text->size() >= size - 1U ? answer(ScanCode::TextCut) : answer(ScanCode::Ok);
}
