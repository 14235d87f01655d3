// The move of a 10 MB object's file from drive C: to the archive's volume on drive D: and back, through the
// mount manager, the journal and the catalog, against the plain work at its heart: the file copied and
// synced with its directory, the original deleted and its directory synced.
#include "bench/pair.h"
#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "storage/filemgr/filemgr.h"
#include "storage/mount/device_list.h"
#include "storage/mount/mount.h"
#include "storage/mount/tables.h"
#include "store/catalog.h"
#include "store/definitions.h"
#include "tests/support/store_machine.h"

#include <optional>

namespace lumaris::bench {
namespace {

constexpr size_t kObjectSize = size_t{10} << 20;
constexpr const char* kArchiveVolume = "VOL1";

std::string contents()
{
    std::string bytes(kObjectSize, '\0');
    for (size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>(at * 31 / 7);
    return bytes;
}

/// The two libraries are loaded once the machine runs, as a program of the machine would load them: linked
/// in, their start would run in every measurement's process and take the mount manager's primary role there.
struct Libraries {
    decltype(&MntCfgAddDeviceMgr) cfgAddDeviceMgr = nullptr;
    decltype(&MntInitPrimary) initPrimary = nullptr;
    decltype(&MntInitSecondary) initSecondary = nullptr;
    decltype(&OmsFmInit) fmInit = nullptr;
    decltype(&OmsFmMoveObj) moveObj = nullptr;
};

std::optional<Libraries> loadLibraries()
{
    static const auto mounter = kernel::Module::load(mount::kLibraryName);
    static const auto fileManager = kernel::Module::load("QORNOMFM");
    if (!mounter || !fileManager)
        return std::nullopt;
    Libraries entries{
        mounter->entry<decltype(MntCfgAddDeviceMgr)>("MntCfgAddDeviceMgr").valueOr(nullptr),
        mounter->entry<decltype(MntInitPrimary)>("MntInitPrimary").valueOr(nullptr),
        mounter->entry<decltype(MntInitSecondary)>("MntInitSecondary").valueOr(nullptr),
        fileManager->entry<decltype(OmsFmInit)>("OmsFmInit").valueOr(nullptr),
        fileManager->entry<decltype(OmsFmMoveObj)>("OmsFmMoveObj").valueOr(nullptr),
    };
    if (!entries.cfgAddDeviceMgr || !entries.initPrimary || !entries.initSecondary || !entries.fmInit ||
        !entries.moveObj)
        return std::nullopt;
    return entries;
}

struct Archive {
    Libraries call;
    HOBJ object = 0;
    u16 group = 0;
    u8 stgClass = 0;
    MounterClientBlock* block = nullptr;
};

/// A store machine with the volume VOL1 on drive D: as the group ARCHIVED, this process the mount
/// manager's primary and its client, and the object on C:.
const Archive* archive()
{
    static const test::Process server = test::startStoreMachine();
    static const Archive made = [] {
        Archive result;
        LmsStatus status;
        if (kernel::createDrive('D', kArchiveVolume) != kernel::Error::None ||
            callSync(LmsDefineObjectStgClass, &status, "OPTICAL", u16{0}, kFixedDeviceManager) != Code::Ok)
            return result;
        result.stgClass = static_cast<u8>(status.usAux);
        const MgtClassEntry station{result.stgClass, 0};
        if (callSync(LmsDefineObjectMgtClass, &status, "ARCHIVE", u32{0}, u32{0}, u16{1}, &station) !=
                Code::Ok ||
            callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, "ARCHIVED") != Code::Ok)
            return result;
        result.group = status.usAux;
        const std::optional<Libraries> loaded = loadLibraries();
        if (!loaded)
            return result;
        result.call = *loaded;
        std::array<u8, mount::kCfgRecordSize> record{};
        mount::writeCfgRecord(record, mount::fixedDiskRecord());
        result.call.cfgAddDeviceMgr(record.data(), &status);
        result.block = static_cast<MounterClientBlock*>(
            kernel::createSharedSegment("", sizeof(MounterClientBlock)).valueOr(nullptr));
        if (OmsWsAddStgGroupVolume(kArchiveVolume, kernel::volumeLabel('D')->serial, result.stgClass, 0,
                                   result.group, nullptr, "D:\\", &status) != Code::Ok ||
            result.call.initPrimary(0, &status) != Code::Ok || !result.block ||
            result.call.initSecondary(kernel::segmentHandle(result.block).valueOr(0), &status) != Code::Ok ||
            result.call.fmInit(&status) != Code::Ok)
            result.block = nullptr;
        result.object = test::storeObject(contents());
        return result;
    }();
    return made.block ? &made : nullptr;
}

void moveLumaris(benchmark::State& state)
{
    const Archive* made = archive();
    if (!made) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    const u8 fixedClass = test::defaultVolume().bStgClass;
    bool archived = test::objectRecord(made->object).szVolumeName == std::string{kArchiveVolume};
    for (auto _ : state) {
        LmsStatus status;
        const Code code =
            archived
                ? made->call.moveObj(made->object, kDefaultStorageGroup, fixedClass, 0, made->block, &status)
                : made->call.moveObj(made->object, made->group, made->stgClass, 0, made->block, &status);
        if (code != Code::Ok || status.usAux != 0)
            state.SkipWithError("a move failed");
        archived = !archived;
    }
}

void moveReference(benchmark::State& state)
{
    if (!archive()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    static const bool written =
        kernel::makeDirectories("C:\\BENCH") == kernel::Error::None &&
        kernel::makeDirectories("D:\\BENCH") == kernel::Error::None &&
        kernel::writeWholeFile("C:\\BENCH\\OBJECT", contents()) == kernel::Error::None;
    static bool onC = true;
    for (auto _ : state) {
        const std::string from = onC ? "C:\\BENCH" : "D:\\BENCH";
        const std::string to = onC ? "D:\\BENCH" : "C:\\BENCH";
        if (!written || kernel::copyFile(from + "\\OBJECT", to + "\\OBJECT") != kernel::Error::None ||
            kernel::syncDirectory(to) != kernel::Error::None ||
            kernel::deleteFile(from + "\\OBJECT") != kernel::Error::None ||
            kernel::syncDirectory(from) != kernel::Error::None)
            state.SkipWithError("the copy failed");
        onC = !onC;
    }
}

const Pair objectMove{"object_move", 1.5, moveLumaris, moveReference};

} // namespace
} // namespace lumaris::bench
