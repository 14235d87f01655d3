/*
 * Builds a temporary machine with an object store, then stores, reads and lists objects through
 * the store's client functions. A machine comes up in a fixed order: base machine, catalog and
 * staging area, then the server, whose Process the caller must keep. The object helpers open or
 * create an object, work through its access handle and close it again, while replaceContents() and
 * contentsOfOpen() leave the closing to their caller. A refusal by the store becomes an exception
 * in require().
 */
#include "tests/support/store_machine.h"

#include "outside/object-server/service.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/process.h"
#include "platform/kernel/text.h"
#include "store/request.h"
#include "tests/support/eventually.h"

#include <stdexcept>

namespace lumaris::test {
namespace {

void require(Code code, const char* what)
{
    if (code != Code::Ok)
        throw std::runtime_error{std::string{what} + " answered " + std::to_string(toNumber(code))};
}

void closeObject(HOBJACC hObjAcc, u16 closeMode)
{
    LmsStatus status;
    require(callSync(LmsCloseObject, &status, hObjAcc, closeMode), "LmsCloseObject");
}

// Moves by 0 from the origin and returns the position the store reports, so seeking to the end
// yields the object's size.
u32 seek(HOBJACC hObjAcc, SeekOrigin origin)
{
    LmsStatus status;
    require(callSync(LmsSeekObject, &status, hObjAcc, origin, 0), "LmsSeekObject");
    return static_cast<u32>(status.ulValue);
}

} // namespace

void installObjectStore()
{
    const Outcome outcome =
        run(server::kSetUpProgram, {server::kDefaultStagingPath, server::kDefaultStagingSizeKb});
    if (outcome.exitCode != 0)
        throw std::runtime_error{outcome.output};
}

Process startObjectServer()
{
    Process server = Process::program(server::kServerProgram);
    // If the wait fails, the throw destroys `server` and so ends the process that was started.
    if (!eventually(server::isListening))
        throw std::runtime_error{"the object server did not start"};
    return server;
}

kernel::ProcessId objectServerProcess()
{
    for (const kernel::ProcessInfo& process : kernel::runningProcesses())
        if (upperAscii(process.program) == server::kServerProgram)
            return process.id;
    throw std::runtime_error{"the object server does not run"};
}

Process startStoreMachine(const MachineIdentity& identity, const std::function<void()>& install)
{
    startBaseMachine(identity, install);
    installObjectStore();
    return startObjectServer();
}

VolumeEntry defaultVolume()
{
    LmsStatus status;
    require(callSync(LmsQueryObjectStgGroup, &status, kDefaultStorageGroup), "LmsQueryObjectStgGroup");
    // The reply's segment belongs to `group`, which frees it on return; the volume entry is
    // returned by value, so it outlives the segment.
    const kernel::SegmentPtr<StgGroupRecord> group{status.valueAs<StgGroupRecord>()};
    if (group->usNumVolumes == 0)
        throw std::runtime_error{"the default storage group has no volume"};
    return group->pVolumes[0];
}

HOBJ storeObject(std::string_view contents, u8 contentClass)
{
    LmsStatus status;
    require(callSync(LmsCreateObject, &status, contentClass, nullptr, 0, 0, kDefaultStorageGroup, nullptr,
                     AccessMode::Normal, kNoCancel, kKeepOpen),
            "LmsCreateObject");
    // The create keeps the object open: usAux carries the access handle for writing and closing,
    // ulValue the lasting object handle. The helpers use status blocks of their own, so ulValue is
    // still intact after the close.
    replaceContents(status.usAux, contents);
    closeObject(status.usAux, kCommitChanges);
    return static_cast<HOBJ>(status.ulValue);
}

void overwriteObject(HOBJ hObj, std::string_view contents)
{
    const HOBJACC hObjAcc = openObject(hObj, OpenMode::Update);
    replaceContents(hObjAcc, contents);
    closeObject(hObjAcc, kCommitChanges);
}

std::string objectContents(HOBJ hObj)
{
    const HOBJACC hObjAcc = openObject(hObj, OpenMode::Read);
    std::string contents = contentsOfOpen(hObjAcc);
    closeObject(hObjAcc, kDiscardChanges);
    return contents;
}

OmsObjectRecord objectRecord(HOBJ hObj)
{
    LmsStatus status;
    OmsObjectRecord record;
    require(OmsWsGetRecord(hObj, &record, nullptr, kRecordData, &status), "OmsWsGetRecord");
    return record;
}

std::vector<HOBJ> storedObjects()
{
    const VolumeEntry volume = defaultVolume();
    LmsStatus status;
    u32 count = 0;
    require(OmsWsVolRegQueryObjects(volume.szName, volume.ulSerial, 0, &count, &status),
            "OmsWsVolRegQueryObjects");
    // The vector copies `count` handles before the segment is freed; a count of 0 gives an empty
    // vector.
    const kernel::SegmentPtr<HOBJ[]> handles{status.valueAs<HOBJ>()};
    return {handles.get(), handles.get() + count};
}

HOBJACC openObject(HOBJ hObj, OpenMode mode, u16 openOption)
{
    LmsStatus status;
    require(callSync(LmsOpenObject, &status, hObj, mode, AccessMode::Normal, openOption, 0, kNoCancel),
            "LmsOpenObject");
    return status.usAux;
}

// Writes from the start, then sets the size. If 4 bytes replace 10, the write covers the first 4
// and the resize drops the other 6, which would otherwise remain as a tail.
void replaceContents(HOBJACC hObjAcc, std::string_view contents)
{
    LmsStatus status;
    const auto size = static_cast<u32>(contents.size());
    u32 written = 0;
    seek(hObjAcc, SeekOrigin::Start);
    // An empty view may hold a null pointer, so a valid one is passed instead.
    require(
        callSync(LmsWriteObject, &status, hObjAcc, contents.empty() ? "" : contents.data(), size, &written),
        "LmsWriteObject");
    require(callSync(LmsResizeObject, &status, hObjAcc, size), "LmsResizeObject");
}

std::string contentsOfOpen(HOBJACC hObjAcc)
{
    const u32 size = seek(hObjAcc, SeekOrigin::End);
    // Measuring the size left the position at the end, where a read would find nothing.
    seek(hObjAcc, SeekOrigin::Start);
    std::string contents(size, '\0');
    LmsStatus status;
    u32 read = 0;
    require(callSync(LmsReadObject, &status, hObjAcc, contents.data(), size, &read), "LmsReadObject");
    // A read that delivers less than `size` must not leave null characters at the end of the
    // result.
    contents.resize(read);
    return contents;
}

void StoreMachine::SetUp()
{
    server_ = startStoreMachine(identity(), [this] { install(); });
}

void StoreMachine::restartServer()
{
    // The old server has to go first: while its pipes still listen, startObjectServer() could take
    // them for those of the new one.
    killServer();
    server_ = startObjectServer();
    OmsWsCleanup(); // finds the pipe to the old server broken, so that the next request opens another
}

void StoreMachine::pauseServer() const
{
    // Needs a server: after killServer() the optional is empty and must not be dereferenced. The
    // same holds for resumeServer().
    server_->hold(true);
}

void StoreMachine::resumeServer() const
{
    server_->hold(false);
}

} // namespace lumaris::test
