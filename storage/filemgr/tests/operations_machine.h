// A store machine for the file manager's operations: drive C: in the default group, and drive D:, the
// volume VOL1, as the only volume of the group ARCHIVED, reached through the mount manager's primary in
// the test's process. The journal and the deferred functions are read through the object server.
#pragma once

#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/testing.h"
#include "storage/filemgr/filemgr.h"
#include "storage/filemgr/journal.h"
#include "storage/mount/device_list.h"
#include "storage/mount/tests/client.h"
#include "store/catalog.h"
#include "store/definitions.h"
#include "store/protocol/record_codec.h"
#include "tests/support/store_machine.h"

#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace lumaris::test {

// Sets up two volumes, the groups and classes that lead to them, and a running mount primary, and
// offers the steps and queries that the operations tests share. SetUp() defines the archive first
// and starts the mounter last, asking the virtual script methods which further device managers to
// register. Most helpers write into the shared `status`, so a test must read a result before its
// next call, while the journal and deferred queries use a reply of their own.
inline constexpr const char* kArchiveVolume = "VOL1";
inline constexpr std::string_view kContents = "the bytes of a scanned page, which must arrive whole";

class OperationsMachine : public StoreMachine {
protected:
    // The order matters: drive D: must exist before its serial can be read, and each definition
    // needs the number that the one before returned.
    void SetUp() override
    {
        StoreMachine::SetUp();
        ASSERT_EQ(kernel::createDrive('D', kArchiveVolume), kernel::Error::None);
        ASSERT_EQ(kernel::makeDirectories("C:\\STAGING"), kernel::Error::None);
        ASSERT_EQ(callSync(LmsDefineObjectStgClass, &status, "OPTICAL", u16{0}, kFixedDeviceManager),
                  Code::Ok);
        // The server returns the new class's number in usAux, which the next call overwrites, so
        // it is saved at once.
        archiveClass = static_cast<u8>(status.usAux);
        // Two stations, the default volume's class and then the archive's; the count passed below
        // must match this array.
        const MgtClassEntry stations[] = {{test::defaultVolume().bStgClass, 30}, {archiveClass, 0}};
        ASSERT_EQ(callSync(LmsDefineObjectMgtClass, &status, "ARCHIVE", u32{0}, u32{0}, u16{2}, stations),
                  Code::Ok);
        archiveMgtClass = status.usAux;
        ASSERT_EQ(callSync(LmsDefineObjectStgGroup, &status, archiveMgtClass, "ARCHIVED"), Code::Ok);
        archiveGroup = status.usAux;
        ASSERT_EQ(OmsWsAddStgGroupVolume(kArchiveVolume, archiveSerial(), archiveClass, 0, archiveGroup,
                                         nullptr, "D:\\", &status),
                  Code::Ok);
        // Runs after the archive's definitions and calls virtual methods, so a derived fixture's
        // script may depend on its test parameter but not on anything its own SetUp() does after
        // this one.
        startMounter();
    }

    void TearDown() override
    {
        // The clock goes back to normal before the base class is torn down, so that its teardown
        // no longer runs at a raised speed.
        kernel::testing::setClockSpeed(1);
        StoreMachine::TearDown();
    }

    void startMounter()
    {
        std::vector<mount::DevMgrCfgRecord> managers{mount::fixedDiskRecord()};
        // Registers one scripted manager and defines the class it serves, storing the class number
        // in `defined`. An empty script registers nothing and leaves that number 0. A failed
        // assertion in here leaves the lambda, not startMounter().
        const auto addScripted = [&](const char* module, const char* stgClass, const std::string& script,
                                     u8& defined) {
            if (script.empty())
                return;
            managers.push_back(
                {.module = module, .displayName = "Scripted", .value = 0, .parameters = script});
            ASSERT_EQ(callSync(LmsDefineObjectStgClass, &status, stgClass, u16{0}, module), Code::Ok);
            defined = static_cast<u8>(status.usAux);
        };
        addScripted("QORNTDMA", "SCRIPTED", scriptedManager(), scriptedClass);
        addScripted("QORNTDMB", "SCRIPTED2", secondScriptedManager(), secondScriptedClass);
        // The managers are configured before MntInitPrimary(), with the fixed disk's first and the
        // scripted ones in the order they were added.
        for (const mount::DevMgrCfgRecord& manager : managers) {
            std::array<u8, mount::kCfgRecordSize> bytes{};
            mount::writeCfgRecord(bytes, manager);
            MntCfgAddDeviceMgr(bytes.data(), &status);
        }
        ASSERT_EQ(MntInitPrimary(0, &status), Code::Ok);
        // The client is built once the primary is running, which is why the member is optional.
        client.emplace();
    }

    /// The parameters of a scripted device manager that serves the class `scriptedClass` (see
    /// storage/mount/tests/scripted_manager.cpp), or none.
    virtual std::string scriptedManager() { return {}; }
    /// Another, which serves the class `secondScriptedClass`.
    virtual std::string secondScriptedManager() { return {}; }

    MounterClientBlock* block() { return &client->blocks[0]; }

    // Read from the drive at each call and not remembered, so it is the serial of VOL1 only while
    // VOL1 is in D:.
    static u32 archiveSerial() { return kernel::volumeLabel('D')->serial; }

    // Carries the serial that D: has now, so call it before takeArchiveOffline() or after
    // bringArchiveBack().
    std::array<u8, mount::kIdentitySize> archiveIdentity() const
    {
        std::array<u8, mount::kIdentitySize> bytes{};
        mount::writeIdentity(bytes, {kArchiveVolume, archiveSerial(), archiveClass});
        return bytes;
    }

    /// Drive D: holds another volume now, so VOL1 waits for an operator.
    static void takeArchiveOffline() { ASSERT_EQ(kernel::createDrive('D', "AWAY"), kernel::Error::None); }
    // Gives D: its old label again. The files on the drive outlast both changes, which the test of
    // the deferred deletion relies on.
    static void bringArchiveBack()
    {
        ASSERT_EQ(kernel::createDrive('D', kArchiveVolume), kernel::Error::None);
    }

    // The code alone does not tell whether the object moved: Ok with usAux 1 means that it was
    // left for later, Ok with usAux 0 that the move is done.
    Code move(HOBJ hObj) { return OmsFmMoveObj(hObj, archiveGroup, archiveClass, 0, block(), &status); }

    /// A group of its own whose one station is the volume's class, with that volume.
    u16 defineGroupOn(const VolumeEntry& volume)
    {
        // With a single station the group can place an object on this class and no other.
        const MgtClassEntry station{volume.bStgClass, 0};
        // EXPECT is used here because a fatal ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_EQ(callSync(LmsDefineObjectMgtClass, &status, "SAME", u32{0}, u32{0}, u16{1}, &station),
                  Code::Ok);
        EXPECT_EQ(callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, "SAME"), Code::Ok);
        const u16 group = status.usAux;
        EXPECT_EQ(OmsWsAddStgGroupVolume(volume.szName, volume.ulSerial, volume.bStgClass, 0, group, nullptr,
                                         nullptr, &status),
                  Code::Ok);
        return group;
    }

    /// The object's record names the volume, of serial 0 and this class, where its file stays.
    void nameVolume(HOBJ hObj, const char* volume, u8 stgClass)
    {
        OmsObjectRecord record;
        LockToken token = 0;
        // The record is read under a lock, and the token must go back with OmsWsPutRecord(), which
        // writes the data and gives up the lock in one call.
        ASSERT_EQ(OmsWsGetRecord(hObj, &record, &token, kRecordData | kRecordLock, &status), Code::Ok);
        // The whole field is cleared first, so no tail of a longer old name remains, and copying
        // one byte less than its size keeps the final zero.
        std::memset(record.szVolumeName, 0, sizeof record.szVolumeName);
        std::strncpy(record.szVolumeName, volume, sizeof record.szVolumeName - 1);
        record.ulVolumeSerial = 0;
        record.bStgClass = stgClass;
        ASSERT_EQ(OmsWsPutRecord(hObj, kRecordData | kRecordLock, &record, token, &status), Code::Ok);
    }

    void markForDeletion(HOBJ hObj)
    {
        OmsObjectRecord record;
        LockToken token = 0;
        ASSERT_EQ(OmsWsGetRecord(hObj, &record, &token, kRecordData | kRecordLock, &status), Code::Ok);
        // The flag is added to those already set, so the rest of the record is written back
        // unchanged.
        record.fsFlags |= kDeletionPending;
        ASSERT_EQ(OmsWsPutRecord(hObj, kRecordData | kRecordLock, &record, token, &status), Code::Ok);
    }

    // Takes no lock and so passes no token. Every code but Ok counts as absent, and `status` is
    // overwritten by the query.
    bool exists(HOBJ hObj)
    {
        OmsObjectRecord record;
        return OmsWsGetRecord(hObj, &record, nullptr, kRecordData | kRecordQuiet, &status) == Code::Ok;
    }

    // Copies the reply's segment and frees it, so call it once for each reply. A reply without a
    // segment gives an empty vector.
    static std::vector<u8> replyData(const LmsStatus& reply)
    {
        if (reply.ulValue == 0)
            return {};
        const auto* bytes = reply.valueAs<u8>();
        std::vector<u8> data{bytes, bytes + kernel::segmentSize(bytes).valueOr(0)};
        kernel::freeSegment(bytes);
        return data;
    }

    u16 journalSize()
    {
        LmsStatus reply;
        EXPECT_EQ(filemgr::serverRequest(store::ServerFunction::QueryOperations, &reply, ""), Code::Ok);
        // The data is not needed, but the call frees the segment that came with the count.
        replyData(reply);
        return reply.usAux;
    }

    std::vector<filemgr::Operation> journal()
    {
        LmsStatus reply;
        EXPECT_EQ(filemgr::serverRequest(store::ServerFunction::QueryOperations, &reply, ""), Code::Ok);
        const std::vector<u8> bytes = replyData(reply);
        std::vector<filemgr::Operation> records;
        // The records lie end to end at a fixed size: record 2 starts at byte 2 * kOperationSize.
        // The segment must hold at least usAux of them.
        for (u16 n = 0; n < reply.usAux; ++n)
            records.push_back(filemgr::decodeOperation(
                Bytes{bytes}.subspan(n * filemgr::kOperationSize, filemgr::kOperationSize)));
        return records;
    }

    std::vector<DeferredFunction> deferred()
    {
        LmsStatus reply;
        const Code code = filemgr::serverRequest(store::ServerFunction::QueryDeferred, &reply, "");
        // A query that does not return Ok reads as an empty list here, unlike journal(), which
        // makes the test fail.
        if (code != Code::Ok)
            return {};
        const std::vector<u8> bytes = replyData(reply);
        ByteReader reader{bytes};
        return store::decodeList<DeferredFunction>(reader, reply.usAux);
    }

    u8 archiveClass = 0;
    u8 scriptedClass = 0;
    u8 secondScriptedClass = 0;
    u16 archiveMgtClass = 0;
    u16 archiveGroup = 0;
    std::optional<mount::Client> client;
    LmsStatus status;
};

} // namespace lumaris::test
