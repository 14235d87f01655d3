// How the services bind handlers, and what they make of answers that the real handlers rarely give.

#include "access/content_handler.h"
#include "platform/kernel/module.h"
#include "tests/support/documents.h"

namespace lumaris::test {
namespace {

// Class 9 is listed twice in the setting below, and the first entry wins: calls for it reach
// SCRIPTED and not QORNTIFF.
constexpr u8 kScripted = 9;
constexpr u8 kMissing = 10;
constexpr u8 kWithPath = 11;
constexpr u16 kHandle = 77;
constexpr Code kWarning{42};

class ScriptedHandler : public StoreMachine {
protected:
    void install() override
    {
        // The leading 4 counts the entries, and each entry is an id, a name and a module. Class 12
        // is in none of them.
        setProductValue(kContentClassKey, "4;9;ONE;SCRIPTED;9;AGAIN;QORNTIFF;10;LOST;NOSUCH;11;PATH;../X;");
    }

    Code open(Code answer, OpenMode mode = OpenMode::Update, u8 classId = kScripted)
    {
        // Each call stores a new object, so two opens can meet only in the handle. The handler
        // returns the code and the handle that it gets as arguments.
        const HOBJ hObj = storeBytes(classId, {});
        status = {};
        return callSync(LmsOpenClsObj, &status, hObj, mode, AccessMode::Normal, toNumber(answer), kHandle,
                        kNoCancel);
    }

    Code close(u16 mode) { return callSync(LmsCloseClsObj, &status, kHandle, mode); }

    Code catalog(Code answer)
    {
        const VolumeEntry volume = defaultVolume();
        // The code to answer travels in a 16-bit argument and the handle in the place of the
        // cancel handle, since the scripted catalog reads them there.
        return callSync(LmsCatalogClsObj, &status, kScripted, +volume.szName, 0U, kDefaultStorageGroup,
                        "\\FILE", nullptr, toNumber(answer), AccessMode::Normal, CancelHandle{kHandle},
                        kKeepOpen, &pageCount);
    }

    /// The calls that the handler has had since this was last asked.
    static std::string calls()
    {
        // The record is a variable inside the module, so this works only because loading it again
        // gives the same copy that the services call. The exchange leaves an empty string for the
        // next check.
        const auto record = kernel::Module::load("SCRIPTED")->entry<std::string*()>("ScriptedCalls");
        return std::exchange(*(*record)(), {});
    }

    LmsStatus status;
    // Neither the handler's 7 nor 0, so that a test can tell whether the service has written it.
    u32 pageCount = 99;
};

TEST_F(ScriptedHandler, AModuleThatCannotBeLoadedIsNamedInTheLog)
{
    EXPECT_EQ(open(Code::Ok, OpenMode::Read, kMissing), Code::HandlerNotFound);
    EXPECT_NE(loggedChain(status.ulLogEntry).front().text.find("NOSUCH"), std::string::npos);
    EXPECT_EQ(open(Code::Ok, OpenMode::Read, kWithPath), Code::HandlerNotFound);
    EXPECT_EQ(open(Code::Ok, OpenMode::Read, 12), Code::UnknownContentClass);
}

TEST_F(ScriptedHandler, AMissingEntryFailsOnlyTheCallsThatNeedIt)
{
    ASSERT_EQ(open(Code::Ok), Code::Ok);
    // Page 1 is within the seven pages that the handler reports, so it is the missing entry that
    // answers and not a range check.
    EXPECT_EQ(callSync(LmsDeleteObjPage, &status, kHandle, 1U, 1U), Code::HandlerEntryMissing);

    const auto page = makePage(samplePels(1));
    PageMemory* record = page.get();
    EXPECT_EQ(callSync(LmsPutObjPage, &status, kHandle, &record, 7U, u16{5}, kKeepPage), Code::Ok);
    // The deletion never reached the handler, and the put's mode 5 arrived there as 1.
    EXPECT_EQ(calls(), "open;put 1;");
}

TEST_F(ScriptedHandler, AWarningCountsAsDoneAndACancellationIsNotLogged)
{
    EXPECT_EQ(open(Code::Cancelled), Code::Cancelled);
    EXPECT_EQ(status.ulLogEntry, 0U);
    // The handler did return 77, but a cancelled open must not give its caller a handle.
    EXPECT_EQ(status.usAux, 0);

    EXPECT_EQ(open(kWarning, OpenMode::Read), kWarning);
    EXPECT_EQ(status.usAux, kHandle);
    EXPECT_EQ(status.ulValue, 7U);
    EXPECT_EQ(close(kCommitChanges), Code::Ok);
    EXPECT_EQ(calls(), "open;open;close 0;") << "a reader never commits";
}

TEST_F(ScriptedHandler, AHandleThatIsOpenAlreadyIsUndoneAndTheOtherObjectStays)
{
    ASSERT_EQ(open(Code::Ok), Code::Ok);
    calls();

    // The handler returns 77 a second time for another object. The service closes the new open
    // without a commit and reports a failure. A create is then also undone by a delete, and a
    // catalog by an uncatalog.
    EXPECT_EQ(open(Code::Ok), Code::SystemFailure);
    EXPECT_EQ(calls(), "open;close 0;");
    EXPECT_EQ(callSync(LmsCreateClsObj, &status, kScripted, nullptr, u32{kHandle}, u8{0},
                       kDefaultStorageGroup, nullptr, AccessMode::Normal, kNoCancel, kKeepOpen),
              Code::SystemFailure);
    EXPECT_EQ(calls(), "create;close 0;delete 4711;");
    EXPECT_EQ(catalog(Code::Ok), Code::SystemFailure);
    EXPECT_EQ(calls(), "catalog;close 0;uncatalog 4711;");
    EXPECT_EQ(status.ulValue, 0U);
    EXPECT_EQ(pageCount, 0U);

    // The first open has survived all three collisions under the same handle.
    EXPECT_EQ(close(kCommitChanges), Code::Ok);
}

TEST_F(ScriptedHandler, AnIncompleteCatalogGivesTheObjectButNoOpen)
{
    EXPECT_EQ(catalog(Code::CatalogIncomplete), Code::CatalogIncomplete);
    // The new object's number is passed on, but the handle and the page count that the handler
    // returned are replaced by 0.
    EXPECT_EQ(status.ulValue, 4711U);
    EXPECT_EQ(status.usAux, 0);
    EXPECT_EQ(pageCount, 0U);
    EXPECT_EQ(close(kDiscardChanges), Code::HandleNotOpen);
}

TEST_F(ScriptedHandler, AFailedCloseOrReopenKeepsTheHandleUnlessTheHandlerHasLostIt)
{
    const auto reopen = [&](u16 closed) {
        return callSync(LmsReopenClsObj, &status, kHandle, OpenMode::Read, toNumber(Code::NoSpace), closed);
    };
    ASSERT_EQ(open(Code::Ok), Code::Ok);
    // This code is even, so the scripted close keeps the object and the reopen can still find the
    // handle. InternalFailure is odd and loses it.
    EXPECT_EQ(close(toNumber(Code::SystemFailure)), Code::SystemFailure);
    EXPECT_EQ(reopen(0), Code::NoSpace);
    EXPECT_EQ(close(toNumber(Code::InternalFailure)), Code::InternalFailure);
    // After a close the caller does not see the handler's mark for a lost object. After a reopen,
    // below, it is passed on as kObjectClosed.
    EXPECT_EQ(status.usAux, 0);
    EXPECT_EQ(close(kDiscardChanges), Code::HandleNotOpen);

    ASSERT_EQ(open(Code::Ok), Code::Ok);
    EXPECT_EQ(reopen(kObjectClosed), Code::NoSpace);
    EXPECT_EQ(status.usAux, kObjectClosed);
    EXPECT_EQ(close(kDiscardChanges), Code::HandleNotOpen);
}

} // namespace
} // namespace lumaris::test
