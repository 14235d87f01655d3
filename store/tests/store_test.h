// The fixture of the store's own tests: short forms of the calls that they make most.
#pragma once

#include "platform/kernel/directory.h"
#include "platform/kernel/memory.h"
#include "store/protocol/record_codec.h"
#include "store/request.h"
#include "tests/support/store_machine.h"

#include <gmock/gmock.h>

namespace lumaris::test {

using store::ServerFunction;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A listing that fails yields one made-up entry, so a test that expects no working copies fails
// when the directory itself is missing.
inline std::vector<std::string> workingCopies()
{
    return kernel::listDirectory("C:\\STAGING\\WORKING").valueOr({"the directory is missing"});
}

// Unlike workingCopies(), this gives an empty list when the listing fails, so an empty result does
// not prove that the directory exists.
inline std::vector<std::string> dataFiles()
{
    return kernel::listDirectory("C:\\OMS_DATA").valueOr({});
}

// The short forms write their outcome into the one `status`, so a handle, count or segment must be
// taken from it before the next call overwrites it.
class StoreTest : public StoreMachine {
protected:
    Code open(HOBJ hObj, OpenMode mode, u16 option = kOpenShared, CancelHandle cancel = kNoCancel)
    {
        return callSync(LmsOpenObject, &status, hObj, mode, AccessMode::Normal, option, 0, cancel);
    }

    Code close(HOBJACC hObjAcc, u16 mode = kDiscardChanges)
    {
        return callSync(LmsCloseObject, &status, hObjAcc, mode);
    }

    // The close mode comes before the open option here, but after it in LmsReopenObject.
    Code reopen(HOBJACC hObjAcc, OpenMode mode, u16 closeMode, u16 option = kOpenShared)
    {
        return callSync(LmsReopenObject, &status, hObjAcc, mode, option, closeMode);
    }

    Code create(u16 keepOpen, u16 stgGroup = kDefaultStorageGroup, const char* volume = nullptr,
                u32 serial = 0, u8 stgClass = 0)
    {
        return callSync(LmsCreateObject, &status, 0, volume, serial, stgClass, stgGroup, nullptr,
                        AccessMode::Normal, kNoCancel, keepOpen);
    }

    // The volume name is taken by value, so `volume.data()` hands the call a writable buffer that
    // belongs to this call alone.
    Code catalog(const char* path, std::string volume = defaultVolume().szName)
    {
        return callSync(LmsCatalogObject, &status, 3, volume.data(), 0, kDefaultStorageGroup, path, "scan", 0,
                        AccessMode::Normal, kNoCancel, kCloseAgain);
    }

    Code copy(HOBJ target, HOBJ source, u16 deleteSource = kKeepSource)
    {
        return callSync(LmsCopyObject, &status, target, source, AccessMode::Normal, kNoCancel, deleteSource);
    }

    Code remove(HOBJ hObj) { return callSync(LmsDeleteObject, &status, hObj); }

    // The signature describes the values that follow: one letter stands for one value, except `R`,
    // which takes a length and a pointer. "RS" is therefore followed by three arguments. The
    // compiler does not compare the two, so they must be kept in step by hand.
    template <typename... Args>
    Code send(ServerFunction function, const char* signature, Args... args)
    {
        return OmsWoGenFr(store::Target::ObjectServer, store::MessageKind::Request, toNumber(function),
                          &status, signature, args...);
    }

    /// A storage group of its own class and management class, with one volume.
    u16 defineGroup(const char* name, const char* deviceManager, const char* root)
    {
        EXPECT_EQ(callSync(LmsDefineObjectStgClass, &status, name, 0, deviceManager), Code::Ok);
        // The new class number must be read here, because the next definition puts its own number
        // into `usAux`.
        const MgtClassEntry station{static_cast<u8>(status.usAux)};
        EXPECT_EQ(callSync(LmsDefineObjectMgtClass, &status, name, 0, 0, 1, &station), Code::Ok);
        // The braces pass a copy of the management class number, so the argument does not refer
        // into the block that the same call fills.
        EXPECT_EQ(callSync(LmsDefineObjectStgGroup, &status, u16{status.usAux}, name), Code::Ok);
        const u16 stgGroup = status.usAux;
        EXPECT_EQ(OmsWsAddStgGroupVolume(name, 1, station.bStgClass, 0, stgGroup, nullptr, root, &status),
                  Code::Ok);
        return stgGroup;
    }

    HOBJ handle() const { return static_cast<HOBJ>(status.ulValue); }

    /// Takes over the last call's result.
    template <typename T>
    kernel::SegmentPtr<T> result()
    {
        // For an array type such as `VolumeEntry[]` the cast needs the element type, while the
        // pointer keeps the array form for indexing. Take an answer once: a second owner would
        // free the same segment again.
        return kernel::SegmentPtr<T>{status.valueAs<std::remove_extent_t<T>>()};
    }

    LmsStatus status;
};

} // namespace lumaris::test
