// Coded data: a directory of 1,000 files (1 to 64 KB, 20 MB in all) packed into a stored object and
// unpacked into a new directory, which is then removed, against tar packing it into an archive that is
// synced, and unpacking that into a new directory, which is then removed.
#include "bench/pair.h"
#include "codeddata/library/entries.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "store/catalog.h"
#include "tests/support/helper_process.h"
#include "tests/support/store_machine.h"

#include <filesystem>

namespace lumaris::bench {
namespace {

constexpr int kFiles = 1'000;
constexpr size_t kTotal = 20 * 1024 * 1024;
constexpr const char* kSource = "C:\\CODED\\TREE";
constexpr const char* kOut = "C:\\CODED\\OUT";

/// Sizes from 1 KB to 64 KB that add up to about 20 MB.
size_t sizeOf(int number)
{
    constexpr size_t kLeast = 1024;
    constexpr size_t kMost = 64 * 1024;
    const size_t spread = (static_cast<size_t>(number) * 7919) % (kMost - kLeast);
    // The mean of the spread is about 31 KB; scale it so that the whole is kTotal.
    return kLeast + spread * (kTotal / kFiles - kLeast) / ((kMost - kLeast) / 2);
}

void startCoded()
{
    [[maybe_unused]] static const test::Process server = [] {
        test::Process started = test::startStoreMachine();
        kernel::makeDirectories(kSource);
        kernel::makeDirectories(kOut);
        for (int number = 1; number <= kFiles; ++number) {
            std::string contents(std::min<size_t>(sizeOf(number), 64 * 1024), '\0');
            for (size_t at = 0; at < contents.size(); ++at)
                contents[at] = static_cast<char>((at * 31 + static_cast<size_t>(number)) & 0xFF);
            kernel::writeWholeFile(kernel::joinPath(kSource, formatText("F%05d.DAT", number)), contents);
        }
        kernel::writeWholeFile("C:\\CODED\\LM2CD.PRO", "TREE,S,*,*,CDSHOW\n");
        kernel::setCurrentDrive('C');
        kernel::setCurrentDirectory("C:\\CODED");
        return started;
    }();
}

void packLumaris(benchmark::State& state)
{
    startCoded();
    coded::CdStatus status{};
    coded::CdClassList* classes = nullptr;
    if (coded::CDINIT(nullptr, nullptr, &classes, status) != 0)
        return state.SkipWithError("no class profile");
    for ([[maybe_unused]] auto iteration : state) {
        u32 object = 0;
        coded::CdTemp* temp = nullptr;
        if (coded::CDLMSCREATEOBJECT(classes, &object, 0, nullptr, 0, 0, 0, kSource, "TREE", 0, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, status) != 0 ||
            coded::CDLMSCREATETEMP(classes, object, kOut, nullptr, &temp, status) != 0 ||
            coded::CDREMOVETEMP(temp, status) != 0)
            return state.SkipWithError("the store or the unpack failed");
        // Not measured: the next round stores anew.
        state.PauseTiming();
        LmsStatus deleted;
        callSync(LmsDeleteObject, &deleted, static_cast<HOBJ>(object));
        state.ResumeTiming();
    }
    coded::CDTERM(classes, status);
}

/// The host's tar, in the directory.
bool tar(const kernel::Arguments& arguments, const std::string& hostDirectory)
{
    kernel::Arguments all{"-C", hostDirectory};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return test::Process::program("tar", all).wait() == 0;
}

void packReference(benchmark::State& state)
{
    startCoded();
    const std::string archive = *kernel::hostPath("C:\\CODED\\TREE.TAR");
    const std::string source = *kernel::hostPath(kSource);
    const std::string unpacked = *kernel::hostPath(kOut) + "/TREE";
    for ([[maybe_unused]] auto iteration : state) {
        std::filesystem::create_directories(unpacked);
        bool done = tar({"-cf", archive, "."}, source);
        if (done) {
            const auto file =
                kernel::File::open(kernel::pathFromHost(archive),
                                   {kernel::Access::ReadWrite, kernel::Disposition::OpenExisting});
            done = file && !failed(file->sync());
        }
        done = done && tar({"-xf", archive}, unpacked);
        std::error_code removal;
        done = done && std::filesystem::remove_all(unpacked, removal) > 0 && !removal;
        if (!done)
            return state.SkipWithError("tar failed");
        state.PauseTiming();
        kernel::deleteFile(kernel::pathFromHost(archive));
        state.ResumeTiming();
    }
}

const Pair codedPack{"coded_pack", 2, packLumaris, packReference};

} // namespace
} // namespace lumaris::bench
