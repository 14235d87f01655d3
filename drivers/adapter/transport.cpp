// The way of a command to the adapter through its run time, the run time's binding in each process, and
// the adapter's start at the first DSSINIT and shutdown at the last DSSFREE.
#include "drivers/adapter/common.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumaris::adapter {
namespace {

constexpr PollStep kPolling[] = {{5, 20}, {5, 40}, {15, 100}, {20, 200}, {100, 400}};
constexpr u32 kExecTimeout = 1'500;
constexpr size_t kMostPath = 80;
constexpr size_t kMicrocodeRoom = 160'000;
constexpr u32 kTableRoom = 0x4000;
constexpr u32 kTableBytes = 8'192;
constexpr u16 kStartClass = 10;
constexpr u16 kStartDetail = 12;
constexpr std::string_view kMicrocodeFile = "QORNVXC.BIN";
constexpr std::string_view kTableFiles[] = {"QORN10P.BIN", "QORN12P.BIN"};
constexpr const char* kProgramName = "ImagDevS";
constexpr const char* kGraphicsName = "GraphicsLib";
constexpr u16 kGraphicsKind = 3;
constexpr u32 kDisplayBlockSize = 20;
constexpr u32 kProbeBlockSize = 64;
constexpr size_t kProbeBytes = 16;
constexpr u32 kMemoryTwoB = 1'000'000;
constexpr u32 kMemoryThreeA = 2'000'000;
constexpr std::string_view kDisplayMicrocodeFile = "DWTVXCPM.BIN";
constexpr size_t kDescriptorSize = 28;
constexpr u32 kMicrocodeDataAt = 0x0070'0000;
constexpr u32 kDriverTables[] = {0x0074'C000, 0x0074'E000};
constexpr u32 kDriverExchange = 0x0071'0000;
constexpr u32 kDriverExchangeSize = 0x0003'C000;
constexpr u32 kDriverLargeArea = 0x0010'0000;
constexpr u16 kFaultClass = 5;
constexpr u16 kDisplayUnusable = 17;
constexpr u16 kFaultDetail = 3;
constexpr u16 kFaultWord = 10;

u16 lowWord(u32 result)
{
    return static_cast<u16>(result);
}

/// A file of the adapter along the data path: its 2-byte prefix and header skipped, the rest read.
kernel::Result<std::vector<u8>> readAdapterFile(std::string_view name, size_t most, u16& failure)
{
    failure = code(DssCode::FileMissing);
    const auto path =
        kernel::searchPath(kernel::kDataPathVariable, name, kernel::SearchCurrentDirectory::First);
    if (!path || path->size() > kMostPath)
        return kernel::Error::NotFound;
    const auto file = kernel::File::open(*path, {.access = kernel::Access::Read, .deny = kernel::Deny::None});
    if (!file)
        return file.error();
    const auto size = file->size();
    if (!size)
        return size.error();
    failure = code(DssCode::FileUnreadable);
    std::vector<u8> whole(static_cast<size_t>(*size));
    const kernel::Transfer read = file->read(whole);
    if (failed(read.error) || read.count != whole.size() || whole.size() < 2 || whole.size() - 2 < whole[0])
        return kernel::Error::BadData;
    whole.erase(whole.begin(), whole.begin() + 2 + whole[0]);
    if (whole.size() > most)
        return kernel::Error::BadData;
    return whole;
}

/// Both table files, of 8,192 bytes each.
u16 readTables(std::array<std::vector<u8>, 2>& tables)
{
    for (size_t i = 0; i < tables.size(); ++i) {
        u16 failure = 0;
        auto read = readAdapterFile(kTableFiles[i], kTableBytes, failure);
        if (!read)
            return failure;
        if (read->size() != kTableBytes)
            return code(DssCode::FileUnreadable);
        tables[i] = std::move(*read);
    }
    return 0;
}

struct Services {
    u16 failure = 0;

    /// Value 1 after the call; the first failure is kept.
    u32 call(Service service, u32 value1, u32 value2 = 0, u32* answer2 = nullptr)
    {
        if (failure != 0)
            return 0;
        ServiceRecord record{common().adapterHandle, static_cast<u32>(service), value1, value2, 0, 0};
        if (const u32 result = callRuntime(RuntimeEntry::SystemService, &record); result != 0)
            failure = lowWord(result);
        if (answer2)
            *answer2 = record.value2;
        return record.value1;
    }
};

u16 writeAdapter(u32 address, std::span<const u8> bytes)
{
    WriteRecord record{common().adapterHandle, address, bytes.data(), static_cast<u32>(bytes.size())};
    return lowWord(callRuntime(RuntimeEntry::WriteBytes, &record));
}

bool driverMode()
{
    return (common().flags & kDisplayDriver) != 0;
}

void putLittle(std::span<u8> bytes, size_t at, u16 value)
{
    bytes[at] = static_cast<u8>(value);
    bytes[at + 1] = static_cast<u8>(value >> 8);
}

u16 littleAt(std::span<const u8> bytes, size_t at)
{
    return static_cast<u16>(bytes[at] | bytes[at + 1] << 8);
}

/// Copies with the two bytes of every word exchanged; an odd last byte stays as it is.
void swapped(std::span<const u8> from, u8* to)
{
    for (size_t i = 0; i + 1 < from.size(); i += 2) {
        to[i] = from[i + 1];
        to[i + 1] = from[i];
    }
    if (from.size() % 2 != 0)
        to[from.size() - 1] = from[from.size() - 1];
}

/// A command through the display driver: delivered with the send escape, collected with the receive.
u16 driverExchange(std::span<u8, kCommandBlockSize> block, std::span<const u8> data, u8* back, u32 backLength)
{
    DssCommon& shared = common();
    const std::span<const u8> sent = !data.empty() ? data : std::span<const u8>{back, back ? backLength : 0};
    if (sent.size() > kExchangeSize)
        return code(DssCode::OutOfRange);
    const std::span<u8> area{shared.escapeArea};
    constexpr size_t kBlockAt = 4;
    constexpr size_t kDataAt = kBlockAt + kCommandBlockSize;
    swapped(block, area.data() + kBlockAt);
    swapped(sent, area.data() + kDataAt);
    putLittle(area, 0, kDriverSend);
    putLittle(area, 2, static_cast<u16>(sent.size() + kDriverFrame));
    size_t count = kDataAt + sent.size();
    const win::DisplayContext& display = process().display;
    if (display.escape(kDriverEscape, area.first(count), area.first(count), &count) != win::escape::kDone)
        return code(DssCode::EscapeFailed);
    std::array<u8, 6> request{};
    putLittle(request, 0, kDriverReceive);
    putLittle(request, 2, kDriverWaitWord);
    size_t answered = kDriverFrame + sent.size();
    const std::span<u8> answer = area.subspan(2, answered);
    if (display.escape(kDriverEscape, request, answer, &answered) != win::escape::kDone)
        return code(DssCode::EscapeFailed);
    if ((littleAt(request, 2) & kDriverDoneBit) == 0)
        return code(DssCode::Incomplete);
    // More than was sent would run past the caller's buffer.
    if (answered < kDriverFrame || answered - kDriverFrame > sent.size())
        return code(DssCode::EscapeFailed);
    swapped(area.subspan(kBlockAt, kCommandBlockSize), block.data());
    if (back != nullptr)
        swapped(area.subspan(kDataAt, std::min<size_t>(answered - kDriverFrame, backLength)), back);
    const u16 resultClass = blockWord(block, kReplyClass);
    const u16 detail = blockWord(block, kReplyDetail);
    if (resultClass == kFaultClass && detail == kDisplayUnusable)
        return code(DssCode::DeviceFault);
    if (resultClass == kFaultClass && detail == kFaultDetail && blockWord(block, 14) == kFaultWord)
        return code(DssCode::DeviceFaultDetail);
    return 0;
}

u16 driverEscape(std::span<u8> record)
{
    return process().display.escape(kDriverEscape, record, {}) == win::escape::kDone
               ? u16{0}
               : code(DssCode::EscapeFailed);
}

u16 sendMicrocode(u16 kind, std::span<const u8> piece, u32 address)
{
    MicrocodeRecord record{kDriverProbe, kind, piece.data(), static_cast<u16>(piece.size()), address};
    return driverEscape({reinterpret_cast<u8*>(&record), sizeof record});
}

u16 driverControl(u16 value)
{
    std::array<u8, 6> record{};
    putLittle(record, 0, kDriverControl);
    putLittle(record, 4, value);
    return driverEscape(record);
}

/// The start through the display driver: the microcode and tables by escapes, then the start command.
u16 startThroughDriver()
{
    DssCommon& shared = common();
    u16 failure = 0;
    const auto image = readAdapterFile(kDisplayMicrocodeFile, kMicrocodeRoom, failure);
    if (!image)
        return failure;
    if (image->size() < kDescriptorSize)
        return code(DssCode::FileUnreadable);
    const std::span<const u8> body{*image};
    const u32 codeLength = blockLong(body, 4);
    const u16 dataLength = blockWord(body, 10);
    if (kDescriptorSize + u64{codeLength} + dataLength > body.size())
        return code(DssCode::FileUnreadable);
    const std::span<const u8> microcode = body.subspan(kDescriptorSize, codeLength);
    for (u32 offset = 0; offset < codeLength; offset += kExchangeSize)
        if (const u16 sent = sendMicrocode(
                kMicrocodeCode, microcode.subspan(offset, std::min(kExchangeSize, codeLength - offset)),
                offset);
            sent != 0)
            return sent;
    if (const u16 sent = driverControl(kDriverLoadData); sent != 0)
        return sent;
    if (const u16 sent = sendMicrocode(kMicrocodeData, body.subspan(kDescriptorSize + codeLength, dataLength),
                                       kMicrocodeDataAt);
        sent != 0)
        return sent;
    std::array<std::vector<u8>, 2> tables;
    if (const u16 read = readTables(tables); read != 0)
        return read;
    for (size_t i = 0; i < 2; ++i)
        if (const u16 sent = sendMicrocode(kMicrocodeData, tables[i], kDriverTables[i]); sent != 0)
            return sent;
    shared.adapterHandle = 0;
    const auto block = clearedBlock();
    putBlockLong(block, 40, kDriverExchange);
    putBlockLong(block, 44, kDriverExchangeSize);
    const u32 large = (shared.flags & kMemoryThree) != 0 ? kDriverLargeArea : 0;
    putBlockLong(block, 48, large);
    putBlockLong(block, 52, large);
    putBlockWord(block, kCommandCode, kStartCommand);
    if (const u16 sent = exchange(block); sent != 0)
        return sent;
    if (blockWord(block, kReplyClass) != kStartClass || blockWord(block, kReplyDetail) != kStartDetail)
        return code(DssCode::NotConfirmed);
    shared.cancelAddress = blockLong(block, 32);
    return 0;
}

} // namespace

u16 code(DssCode value)
{
    return toNumber(value);
}

u16 blockWord(std::span<const u8> block, size_t at)
{
    return static_cast<u16>(block[at] << 8 | block[at + 1]);
}

u32 blockLong(std::span<const u8> block, size_t at)
{
    return u32{blockWord(block, at)} << 16 | blockWord(block, at + 2);
}

void putBlockWord(std::span<u8> block, size_t at, u16 value)
{
    block[at] = static_cast<u8>(value >> 8);
    block[at + 1] = static_cast<u8>(value);
}

void putBlockLong(std::span<u8> block, size_t at, u32 value)
{
    putBlockWord(block, at, static_cast<u16>(value >> 16));
    putBlockWord(block, at + 2, static_cast<u16>(value));
}

std::span<u8, kCommandBlockSize> clearedBlock(size_t bytes)
{
    std::span<u8, kCommandBlockSize> block{common().block};
    std::fill_n(block.begin(), bytes, u8{0});
    return block;
}

u32 callRuntime(RuntimeEntry entry, void* record)
{
    const auto index = static_cast<size_t>(entry);
    // A display-type adapter takes the calls through its driver, all but the cancel's write.
    if ((common().flags & kDisplayType) != 0 && entry != RuntimeEntry::SpecialWriteBytes) {
        if (kTypeFunctions[index] == 0)
            return kRuntimeRefused;
        std::array<u8, 2> function{static_cast<u8>(kTypeFunctions[index]),
                                   static_cast<u8>(kTypeFunctions[index] >> 8)};
        const std::span<u8> output{static_cast<u8*>(record), kRecordSizes[index]};
        if (process().display.escape(kTypeEscape, function, output) != win::escape::kDone)
            return code(DssCode::EscapeFailed);
        return static_cast<u16>(function[0] | function[1] << 8);
    }
    RuntimeCall* call = process().calls[index];
    return call != nullptr ? call(record) : kRuntimeRefused;
}

u32 callGraphics(u16 function, std::span<u8> record)
{
    std::array<u8, 2> input{static_cast<u8>(function), static_cast<u8>(function >> 8)};
    if (process().display.escape(kTypeEscape, input, record) != win::escape::kDone)
        return code(DssCode::EscapeFailed);
    return static_cast<u16>(input[0] | input[1] << 8);
}

u16 exchange(std::span<u8, kCommandBlockSize> block, std::span<const u8> data, u8* back, u32 backLength)
{
    DssCommon& shared = common();
    if ((shared.flags & kDisplayDriver) != 0)
        return driverExchange(block, data, back, backLength);
    if (!data.empty())
        if (const u16 failure = writeAdapter(shared.exchangeArea, data); failure != 0)
            return failure;
    ExecutionBlock execution{shared.adapterHandle,
                             shared.microcode,
                             0,
                             1,
                             0,
                             block.data(),
                             static_cast<u32>(kCommandBlockSize),
                             12};
    ExecRecord record{&execution, kExecTimeout, kPolling, static_cast<u16>(std::size(kPolling))};
    if (const u32 result = callRuntime(RuntimeEntry::ExecLongProgram, &record); result != 0)
        return lowWord(result);
    if (back != nullptr && backLength != 0) {
        ReadRecord read{shared.adapterHandle, back, shared.exchangeArea, backLength};
        if (const u32 result = callRuntime(RuntimeEntry::ReadBytes, &read); result != 0)
            return lowWord(result);
    }
    return 0;
}

u16 simpleCommand(u16 commandCode, size_t at, u16 value)
{
    const auto block = clearedBlock(22);
    putBlockWord(block, kCommandCode, commandCode);
    if (at != 0)
        putBlockWord(block, at, value);
    return exchange(block);
}

u16 slotCommand(u16 commandCode, u16 slot)
{
    const auto block = clearedBlock();
    putBlockWord(block, kCommandCode, commandCode);
    putBlockWord(block, kSlot, slot);
    return exchange(block);
}

u16 bindRuntime()
{
    DssProcess& self = process();
    auto module = kernel::Module::load(kRuntimeModule);
    if (!module)
        return code(DssCode::RuntimeFailed);
    std::array<RuntimeCall*, kRuntimeEntries> calls{};
    for (size_t i = 0; i < kRuntimeEntries; ++i) {
        const auto bound = module->entry<RuntimeCall>(kRuntimeEntryNames[i]);
        if (!bound)
            return code(DssCode::RuntimeFailed);
        calls[i] = *bound;
    }
    self.runtime = *module;
    self.calls = calls;
    return 0;
}

u16 unbindRuntime()
{
    // A module stays loaded until the process ends, so unbinding only forgets the entries.
    process().calls = {};
    process().runtime = {};
    return 0;
}

u16 startAdapter()
{
    if (driverMode())
        return startThroughDriver();
    DssCommon& shared = common();
    u16 failure = 0;
    auto image = readAdapterFile(kMicrocodeFile, kMicrocodeRoom, failure);
    if (!image)
        return failure;

    OpenRecord open{0, {}, 0};
    if (const u32 result = callRuntime(RuntimeEntry::OpenAdapter, &open); result != 0)
        return result == kNoAdapter ? code(DssCode::OpenRefused) : lowWord(result);
    shared.adapterHandle = open.adapter;
    LoadProgramRecord load{
        shared.adapterHandle, 0, image->data(), static_cast<u32>(image->size()), kProgramName, 0, 0};
    if (const u32 result = callRuntime(RuntimeEntry::LoadProgram, &load); result != 0)
        return lowWord(result);
    shared.microcode = load.program;
    if ((shared.flags & kDisplayType) != 0) {
        LoadProgramRecord graphics{
            shared.adapterHandle, 0, image->data(), static_cast<u32>(image->size()), kGraphicsName,
            kGraphicsKind,        0};
        if (const u32 result = callRuntime(RuntimeEntry::LoadProgram, &graphics); result != 0)
            return lowWord(result);
        shared.graphicsProgram = graphics.program;
        ServiceRecord area{shared.adapterHandle, static_cast<u32>(Service::GraphicsArea), 0, 0, 0, 0};
        if (const u32 result = callRuntime(RuntimeEntry::SystemService, &area); result != 0)
            return lowWord(result);
        shared.graphicsArea = area.value3;
    }

    std::array<std::vector<u8>, 2> tables;
    if (const u16 read = readTables(tables); read != 0)
        return read;

    Services services;
    const u32 probe = services.call(Service::AllocateB, kProbeBlockSize);
    const u32 probeAddress = services.call(Service::AddressB, probe);
    services.call(Service::Attach, shared.microcode, probeAddress);
    if (services.failure == 0) {
        std::array<u8, kProbeBytes> ignored{};
        ReadRecord read{shared.adapterHandle, ignored.data(), probeAddress, kProbeBytes};
        if (const u32 result = callRuntime(RuntimeEntry::ReadDwords, &read); result != 0)
            services.failure = lowWord(result);
    }
    const u32 unlocked = services.call(Service::UnlockB, probe);
    services.call(Service::FreeB, unlocked);
    if ((shared.flags & kDisplayType) != 0) {
        shared.displayBlock = services.call(Service::AllocateDisplay, kDisplayBlockSize);
        shared.displayMemory = services.call(Service::AddressDisplay, shared.displayBlock);
    }
    u32 sizeB = 0;
    const u32 totalB = services.call(Service::SizesB, 0, 0, &sizeB);
    shared.blockB = services.call(Service::AllocateB, sizeB);
    const u32 addressB = services.call(Service::AddressB, shared.blockB);
    u32 sizeA = 0;
    const u32 totalA = services.call(Service::SizesA, 0, 0, &sizeA);
    shared.blockA = services.call(Service::AllocateA, sizeA);
    const u32 addressA = services.call(Service::AddressA, shared.blockA);
    if (services.failure != 0)
        return services.failure;
    if (totalB >= kMemoryTwoB)
        shared.flags |= kMemoryTwo;
    if (totalA >= kMemoryThreeA)
        shared.flags |= kMemoryThree;
    shared.largestFree = std::max(sizeA, sizeB);
    // The tables take the last 16 KB of the smaller block.
    if (sizeA <= sizeB) {
        sizeA -= kTableRoom;
        shared.tableArea = addressA + sizeA;
    } else {
        sizeB -= kTableRoom;
        shared.tableArea = addressB + sizeB;
    }
    shared.exchangeArea = addressB;

    const auto block = clearedBlock();
    putBlockLong(block, 32, addressA);
    putBlockLong(block, 36, sizeA);
    putBlockLong(block, 40, addressB);
    putBlockLong(block, 44, sizeB);
    putBlockLong(block, 48, shared.tableArea);
    putBlockWord(block, kCommandCode, kStartCommand);
    if (const u16 sent = exchange(block); sent != 0)
        return sent;
    if (blockWord(block, kReplyClass) != kStartClass || blockWord(block, kReplyDetail) != kStartDetail)
        return code(DssCode::NotConfirmed);
    shared.cancelAddress = blockLong(block, 32);
    for (size_t i = 0; i < 2; ++i)
        if (const u16 written = writeAdapter(shared.tableArea + static_cast<u32>(i * kTableBytes), tables[i]);
            written != 0)
            return written;
    return 0;
}

u16 shutDownAdapter()
{
    if (driverMode())
        return driverControl(kDriverStop);
    DssCommon& shared = common();
    Services services;
    if ((shared.flags & kDisplayType) != 0) {
        services.call(Service::UnlockDisplay, shared.displayBlock);
        services.call(Service::FreeDisplay, shared.displayBlock);
    }
    services.call(Service::UnlockB, shared.blockB);
    services.call(Service::FreeB, shared.blockB);
    services.call(Service::UnlockA, shared.blockA);
    services.call(Service::FreeA, shared.blockA);
    services.call(Service::ReleaseProgram, shared.microcode);
    if (services.failure != 0)
        return services.failure;
    CloseRecord close{shared.adapterHandle, {}};
    return lowWord(callRuntime(RuntimeEntry::CloseAdapter, &close));
}

} // namespace lumaris::adapter
