#include "outside/audio-adapter/recorder.h"

#include "audio/engine/adapter_access.h"
#include "audio/engine/interface.h"
#include "outside/audio-adapter/adapter.h"
#include "outside/audio-adapter/wave.h"
#include "outside/devices/simulator.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/file.h"

#include <array>
#include <fstream>

namespace lumaris::audioadapter {
namespace {

constexpr std::string_view kAnnotationExtension = "._AU";
constexpr u8 kMicrophone = 3;
constexpr u32 kSamplesOfHeader = 8;

/// The samples that a block of the quality holds, and their rate.
struct Sampling {
    u32 perBlock;
    u32 rate;
};

std::optional<Sampling> samplingOf(u16 quality)
{
    const auto row = audio::findQuality(quality);
    if (!row || quality == 0 || quality > 4)
        return std::nullopt;
    const u32 halves = row->bytesPerBlock == 2256 ? 2 : 1;
    const u32 perBlock = (row->bytesPerBlock / halves - kSamplesOfHeader) * halves;
    return Sampling{perBlock, perBlock * 1000 / row->millisecondsPerBlock};
}

void makeParent(const std::string& base)
{
    if (const size_t slash = base.find_last_of("\\/"); slash != std::string::npos && slash > 2)
        static_cast<void>(kernel::makeDirectories(base.substr(0, slash)));
}

/// The adapter's port base and interrupt level into the block.
u16 detectInto(audio::AudioControlBlock& block)
{
    audio::AdapterInfo info;
    const u16 code = audio::AudDetectAdapter(info);
    block.portBase = info.portBase;
    block.interruptLevel = static_cast<u8>(info.interruptLevel);
    return code;
}

} // namespace

Recording recordAnnotation(const std::string& input, const std::string& base, u16 quality)
{
    const auto sampling = samplingOf(quality);
    if (!sampling)
        return {toNumber(audio::AudioCode::Unsupported), "The quality must be 1, 2, 3 or 4."};
    const auto bytes = kernel::readWholeFile(input);
    if (!bytes)
        return {toNumber(audio::AudioCode::ReadFailed), "The input " + input + " cannot be read."};
    const auto directory = devices::deviceDirectory(kAdapterDevice);
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    std::ofstream{directory / kInputFile, std::ios::binary | std::ios::trunc} << *bytes;
    const auto sound = readWave(directory / kInputFile);
    if (!sound || sound->channels != 1 || sound->rate != sampling->rate)
        return {toNumber(audio::AudioCode::Unsupported),
                "The input must be mono PCM of 8 or 16 bits at " + std::to_string(sampling->rate) + " Hz."};

    makeParent(base);
    std::unique_ptr<audio::AudioFile> file;
    if (const auto opened =
            audio::AudOpenFile(base + std::string{kAnnotationExtension}, toNumber(audio::OpenKind::Create),
                               toNumber(audio::SizeKind::Standard), audio::kWithLevels, file);
        opened != audio::AudioCode::Ok)
        return {toNumber(opened), {}};
    audio::AudioControlBlock block;
    block.channel = 0;
    block.operation = audio::Operation::Record;
    block.qualityWanted = static_cast<u8>(quality);
    block.inputSelection = kMicrophone;
    block.options = audio::kOptionInterrupts;
    block.file = file.get();
    const u32 blocks = std::max<u32>(
        1, static_cast<u32>((sound->samples.size() + sampling->perBlock - 1) / sampling->perBlock));
    block.end = blocks * audio::findQuality(quality)->millisecondsPerBlock;
    u16 code = detectInto(block);
    if (code == 0)
        code = audio::AudPrepare(block);
    if (code == 0)
        code = audio::AudStart(block);
    while (code == 0 && block.state != audio::BlockState::Idle)
        kernel::sleep(10);
    if (code == 0)
        code = block.error;
    static_cast<void>(audio::AudRelease(block));
    if (code == 0 || code == toNumber(audio::AudioCode::IndexFull))
        if (const auto saved = audio::AudSaveFile(*file, block.saveMask); saved != audio::AudioCode::Ok)
            code = toNumber(saved);
    static_cast<void>(audio::AudCloseFile(std::move(file)));
    return {code, {}};
}

Recording mixAnnotations(const std::string& first, const std::string& second, const std::string& base)
{
    std::array<std::unique_ptr<audio::AudioFile>, 3> files;
    const std::array<std::string, 3> names{first, second, base};
    for (size_t n = 0; n < files.size(); ++n) {
        const bool made = n == 2;
        if (made)
            makeParent(base);
        const auto opened =
            audio::AudOpenFile(names[n] + std::string{kAnnotationExtension},
                               toNumber(made ? audio::OpenKind::Create : audio::OpenKind::Existing),
                               toNumber(made ? audio::SizeKind::Standard : audio::SizeKind::AsStored),
                               made ? audio::kWithLevels : 0, files[n]);
        if (opened != audio::AudioCode::Ok) {
            for (auto& file : files)
                if (file)
                    static_cast<void>(audio::AudCloseFile(std::move(file)));
            return {toNumber(opened), {}};
        }
    }
    // The recording block leads the chain; each source feeds the input of its channel.
    std::array<audio::AudioControlBlock, 3> blocks;
    audio::AudioControlBlock& master = blocks[2];
    master.channel = 0;
    master.operation = audio::Operation::Monitor;
    master.qualityWanted = 1;
    master.options = audio::kOptionMonitorMaster;
    master.file = files[2].get();
    master.next = &blocks[0];
    for (u8 n = 0; n < 2; ++n) {
        blocks[n].channel = n;
        blocks[n].operation = audio::Operation::Monitor;
        blocks[n].options = audio::kOptionMonitorSource;
        blocks[n].file = files[n].get();
    }
    blocks[0].next = &blocks[1];
    u16 code = detectInto(master);
    for (auto& block : blocks) {
        block.portBase = master.portBase;
        block.interruptLevel = master.interruptLevel;
    }
    if (code == 0)
        code = audio::AudPrepare(master);
    if (code == 0)
        code = master.nextResult != 0 ? master.nextResult : blocks[0].nextResult;
    if (code == 0)
        code = audio::AudStart(master);
    while (code == 0 && master.state != audio::BlockState::Idle)
        code = audio::AudUpdate(master);
    if (code == 0)
        code = master.error;
    static_cast<void>(audio::AudRelease(master));
    if (code == 0 || code == toNumber(audio::AudioCode::IndexFull))
        if (const auto saved = audio::AudSaveFile(*files[2], master.saveMask); saved != audio::AudioCode::Ok)
            code = toNumber(saved);
    for (auto& file : files)
        static_cast<void>(audio::AudCloseFile(std::move(file)));
    return {code, {}};
}

} // namespace lumaris::audioadapter
