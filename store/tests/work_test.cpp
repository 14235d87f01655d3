// What the server keeps for the storage-management programs: their journal, the paths of files that
// wait to be deleted, deferred functions, expired objects and the locks of volumes.

#include "platform/kernel/testing.h"
#include "store/definitions.h"
#include "store/protocol/frame.h"
#include "store/staging.h"
#include "store/tests/store_test.h"

namespace lumaris::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::Field;

class Work : public StoreTest {
protected:
    /// The data of the last reply, which the call left in a segment.
    std::vector<u8> replyData()
    {
        // A reply without data has 0 here and becomes an empty vector, which replyList() decodes
        // as a list of no entries.
        if (status.ulValue == 0)
            return {};
        // The bytes are copied into the vector before `bytes` goes out of scope and releases the
        // segment.
        const auto bytes = result<u8[]>();
        return {bytes.get(), bytes.get() + kernel::segmentSize(bytes.get()).valueOr(0)};
    }

    // Decodes as many records as `usAux` announces, then checks that they used up the reply
    // exactly. A record layout that disagrees with the server's shows up here as missing or
    // left-over bytes. `Record` cannot be deduced, so the caller names it.
    template <typename Record>
    std::vector<Record> replyList()
    {
        const std::vector<u8> bytes = replyData();
        ByteReader reader{bytes};
        std::vector<Record> list = store::decodeList<Record>(reader, status.usAux);
        EXPECT_TRUE(reader.ok() && reader.atEnd());
        return list;
    }

    Code sendRecord(ServerFunction function, const std::vector<u8>& record)
    {
        return send(function, "R", static_cast<unsigned>(record.size()), record.data());
    }

    // Asks the server afresh, which overwrites `status`; anything still needed from an earlier
    // call must be saved first.
    std::vector<DeferredFunction> deferred()
    {
        EXPECT_EQ(send(ServerFunction::QueryDeferred, ""), Code::Ok);
        return replyList<DeferredFunction>();
    }
};

// Two records are registered and one is taken back by its content; the other must still be there
// after the server has restarted.
TEST_F(Work, JournalRecordsAreMatchedByContentAndOutliveTheirClient)
{
    const std::vector<u8> first(store::kJournalRecordSize, 1);
    // The records differ in their last byte alone, so a match on just the beginning would confuse
    // them.
    std::vector<u8> second = first;
    second.back() = 2;
    EXPECT_EQ(sendRecord(ServerFunction::RegisterOperation, first), Code::Ok);
    EXPECT_EQ(sendRecord(ServerFunction::RegisterOperation, second), Code::Ok);
    // Ten bytes are not the size of a journal record, and the refusal must not add an entry: the
    // count of 1 below would show it.
    EXPECT_EQ(sendRecord(ServerFunction::RegisterOperation, std::vector<u8>(10)), store::kMalformedMessage);
    EXPECT_EQ(sendRecord(ServerFunction::DeregisterOperation, first), Code::Ok);

    restartServer();
    ASSERT_EQ(send(ServerFunction::QueryOperations, ""), Code::Ok);
    EXPECT_EQ(status.usAux, 1);
    EXPECT_EQ(replyData(), second);
}

// The path is removed before the restart, so the server cannot work out the next id from the paths
// it still holds; it has to remember how far it had counted.
TEST_F(Work, APathGetsAnIdThatIsNeverGivenAgain)
{
    ASSERT_EQ(send(ServerFunction::AddPath, "Z", "\\OMS_DATA\\00000009.001"), Code::Ok);
    const auto id = static_cast<u32>(status.ulValue);
    ASSERT_EQ(send(ServerFunction::GetPath, "L", id), Code::Ok);
    const std::vector<u8> text = replyData();
    // The path comes back with its terminating NUL, which the expected text must therefore
    // include.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string{"\\OMS_DATA\\00000009.001"} + '\0');

    EXPECT_EQ(send(ServerFunction::DeletePath, "L", id), Code::Ok);
    EXPECT_NE(send(ServerFunction::GetPath, "L", id), Code::Ok);
    EXPECT_EQ(send(ServerFunction::AddPath, "Z", ""), Code::BadPath);
    restartServer();
    ASSERT_EQ(send(ServerFunction::AddPath, "Z", "\\OMS_DATA\\00000009.001"), Code::Ok);
    // The text is the same as before, yet the id must be larger than the deleted one, so an old id
    // cannot come to mean a new entry.
    EXPECT_GT(status.ulValue, id);
}

// Four pieces of work are queued, listed, removed singly and finally dropped together with their
// objects. The expected lists build on one another, so the order of the steps matters.
TEST_F(Work, DeferredFunctionsAreOnlyQueuedAndGoWithTheirObject)
{
    const HOBJ older = storeObject("older");
    const HOBJ newer = storeObject("newer");
    const VolumeEntry entry = defaultVolume();
    ASSERT_EQ(send(ServerFunction::VolumeNameToId, "ZL", entry.szName, entry.ulSerial), Code::Ok);
    const auto volume = static_cast<u32>(status.ulValue);
    // Handle 0 marks work on a file rather than on an object. It sorts before the real handles, so
    // this entry heads the list although it is sent second.
    const DeferredFunction fileDeletion{0, DeferredKind::DeleteFile, kDefaultStorageClass, 0, volume, 7};
    const DeferredFunction migration{newer, DeferredKind::Migrate, kDefaultStorageClass};
    const DeferredFunction groupChange{older, DeferredKind::ChangeGroup, 0, kDefaultStorageGroup};
    const DeferredFunction deletion{older, DeferredKind::DeleteObject};
    // The migration of `newer` goes first and the two entries of `older` last, so the order
    // expected below cannot come from arrival alone.
    for (const DeferredFunction& work : {migration, fileDeletion, groupChange, deletion})
        ASSERT_EQ(sendRecord(ServerFunction::AddDeferred, store::encoded(work)), Code::Ok);
    // No object has handle 99. Work for an unknown object is refused, whereas handle 0 above is
    // accepted.
    EXPECT_EQ(sendRecord(ServerFunction::AddDeferred, store::encoded(DeferredFunction{99})),
              Code::BadObjectHandle);
    EXPECT_EQ(objectContents(older), "older") << "the work is left to the migration program";

    // Grouped by handle, each group oldest first.
    EXPECT_THAT(deferred(), ElementsAre(Field(&DeferredFunction::hObj, 0U),
                                        Field(&DeferredFunction::usKind, DeferredKind::ChangeGroup),
                                        Field(&DeferredFunction::usKind, DeferredKind::DeleteObject),
                                        Field(&DeferredFunction::hObj, newer)));
    EXPECT_EQ(send(ServerFunction::QueryObjectDeferred, "L", older), Code::Ok);
    EXPECT_EQ(status.usAux, 2);
    // The list itself is not looked at, so its segment is freed by hand instead of through
    // result().
    kernel::freeSegment(status.valueAs<void>());

    // The class is 0 and the last number 8, where `fileDeletion` has the default class and 7. A
    // deletion that matches nothing still answers Ok, so the size of the list has to prove that
    // nothing went.
    EXPECT_EQ(sendRecord(ServerFunction::DeleteDeferred,
                         store::encoded(DeferredFunction{0, DeferredKind::DeleteFile, 0, 0, volume, 8})),
              Code::Ok)
        << "nothing matches";
    EXPECT_EQ(deferred().size(), 4U);
    EXPECT_EQ(sendRecord(ServerFunction::DeleteDeferred, store::encoded(fileDeletion)), Code::Ok);
    // One entry of `older` is to go. The group change was queued before the deletion, so the
    // deletion is what remains.
    EXPECT_EQ(send(ServerFunction::DeleteOldestDeferred, "LS", older, 1), Code::Ok);
    EXPECT_THAT(deferred(), ElementsAre(Field(&DeferredFunction::usKind, DeferredKind::DeleteObject),
                                        Field(&DeferredFunction::hObj, newer)));

    // The two objects go by different routes, one through the client's call and one through a bare
    // request to the server; both must take the queued work along.
    EXPECT_EQ(remove(older), Code::Ok);
    EXPECT_EQ(send(ServerFunction::DeleteRecord, "L", newer), Code::Ok);
    EXPECT_THAT(deferred(), IsEmpty());
    // Once the object is gone, its handle is an error and not an empty list.
    EXPECT_EQ(send(ServerFunction::QueryObjectDeferred, "L", newer), Code::BadObjectHandle);
}

// Objects are stored on two dates and then queried with cut-offs before, between and on those
// dates.
TEST_F(Work, ObjectsExpireByTheirDateAtOffsetEight)
{
    // The clock is set before the object is stored, because the object's date comes from it. The
    // object without a file, made further down, still falls on 20 March.
    kernel::testing::setClock({1995, 3, 1});
    const HOBJ early = storeObject("early");
    kernel::testing::setClock({1995, 3, 20});
    const HOBJ late = storeObject("late");
    ASSERT_EQ(send(ServerFunction::CreateObject, "CZLCS", 0, nullptr, 0, 0, kDefaultStorageGroup), Code::Ok);
    const HOBJ withoutFile = handle();
    // A packed date: years since 1980 from bit 9, the month from bit 5, the day below. 10 March
    // 1995 is 15 * 512 + 3 * 32 + 10 = 7786, and a later date is a larger number.
    const u16 cutOff = 15 << 9 | 3 << 5 | 10;
    const u16 lastDay = 15 << 9 | 3 << 5 | 20;

    // Gives pairs of a handle and whether the object has a volume; volume id 0 means that no file
    // has been stored for it.
    const auto expired = [&](u16 date) {
        EXPECT_EQ(send(ServerFunction::QueryExpiredObjects, "SCS", kDefaultStorageGroup, kDefaultStorageClass,
                       date),
                  Code::Ok);
        std::vector<std::pair<HOBJ, bool>> found;
        for (const store::ExpiredObject& object : replyList<store::ExpiredObject>())
            found.emplace_back(object.hObj, object.volumeId != 0);
        return found;
    };
    // 7786 - 10 = 7776 stands for day 0 of March, one below the 7777 of 1 March, so even the early
    // object is not due.
    EXPECT_THAT(expired(cutOff - 10), IsEmpty());
    EXPECT_THAT(expired(cutOff), ElementsAre(std::pair{early, true}));
    // The cut-off equals the date of the two later objects, so the day itself counts as expired.
    // The order of objects is left open here.
    EXPECT_THAT(expired(lastDay),
                ::testing::UnorderedElementsAre(std::pair{early, true}, std::pair{late, true},
                                                std::pair{withoutFile, false}));
    EXPECT_EQ(send(ServerFunction::QueryExpiredObjects, "SCS", 9, kDefaultStorageClass, lastDay),
              Code::BadStorageGroup);
}

TEST_F(Work, AVolumeLockHasOneHolder)
{
    const VolumeEntry entry = defaultVolume();
    // The cast picks the encoding of the identity alone; without it the whole volume entry would
    // be encoded, which is not what the lock request carries.
    const std::vector<u8> identity = store::encoded(static_cast<const VolumeIdentity&>(entry));
    ASSERT_EQ(send(ServerFunction::VolumeNameToId, "ZL", entry.szName, entry.ulSerial), Code::Ok);
    EXPECT_NE(status.ulValue, 0U);

    ASSERT_EQ(
        send(ServerFunction::LockVolume, "RS", static_cast<unsigned>(identity.size()), identity.data(), 0),
        Code::Ok);
    // The token is what the unlock below must present, and the next call overwrites `status`, so
    // it is saved at once.
    const auto token = static_cast<LockToken>(status.ulValue);
    EXPECT_NE(token, kNoLockToken);
    EXPECT_EQ(
        send(ServerFunction::LockVolume, "RS", static_cast<unsigned>(identity.size()), identity.data(), 0),
        Code::ObjectBusy)
        << "not even its holder takes it twice";
    EXPECT_EQ(send(ServerFunction::UnlockVolume, "RL", static_cast<unsigned>(identity.size()),
                   identity.data(), token),
              Code::Ok);
    // Taking the lock again shows that the unlock really released it and did not merely answer Ok.
    EXPECT_EQ(
        send(ServerFunction::LockVolume, "RS", static_cast<unsigned>(identity.size()), identity.data(), 0),
        Code::Ok);
}

TEST_F(Work, AStageAheadAndTheVolumesOfAClassInAGroupAreAnswered)
{
    const HOBJ hObj = storeObject("text");
    EXPECT_EQ(callSync(LmsStageObject, &status, hObj, AccessMode::Normal), Code::Ok);
    // One object has been stored, so the next number belongs to none.
    EXPECT_EQ(callSync(LmsStageObject, &status, hObj + 1, AccessMode::Normal), Code::BadObjectHandle);

    ASSERT_EQ(OmsWsQueryStgGroupVolumes(kDefaultStorageGroup, kDefaultStorageClass, &status), Code::Ok);
    // The count and the list are both taken from `status` before the queries below reuse it.
    const u16 count = status.usAux;
    const auto volumes = result<VolumeEntry[]>();
    ASSERT_GE(count, 1);
    EXPECT_STREQ(volumes[0].szName, defaultVolume().szName);
    // The group exists but the class does not; the next line has an unknown group, and the error
    // names the group.
    EXPECT_EQ(OmsWsQueryStgGroupVolumes(kDefaultStorageGroup, 9, &status), Code::BadStorageClass);
    EXPECT_EQ(OmsWsQueryStgGroupVolumes(9, 0, &status), Code::BadStorageGroup);
    EXPECT_EQ(callSync(LmsQueryObjectStgGroup, &status, 9), Code::BadStorageGroup);
}

} // namespace
} // namespace lumaris::test
