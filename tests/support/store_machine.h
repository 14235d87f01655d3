// A temporary machine with an object catalog and a running object server (target lumaris-store-machine).
//
//     class ViewerTest : public test::StoreMachine {};
//
// A fixture that needs more in the profiles overrides install(), as with BaseMachine. A benchmark or a
// fuzz target calls startStoreMachine() instead. The functions here throw when the store refuses them.
#pragma once

#include "store/object_store.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"

#include <optional>

namespace lumaris::test {

/// Makes the catalog and the staging area of a machine whose profiles have been written.
void installObjectStore();

/// Returns when its pipes listen. The server lives as long as the result.
[[nodiscard]] Process startObjectServer();
/// The machine's id of the object server that runs, for a fault that is meant for it alone.
kernel::ProcessId objectServerProcess();

/// startBaseMachine(), installObjectStore() and startObjectServer().
[[nodiscard]] Process startStoreMachine(const MachineIdentity& identity = {},
                                        const std::function<void()>& install = {});

/// The volume of drive C:, which is in kDefaultStorageGroup.
VolumeEntry defaultVolume();

/// A new object in kDefaultStorageGroup, committed and closed.
HOBJ storeObject(std::string_view contents, u8 contentClass = 0);
void overwriteObject(HOBJ hObj, std::string_view contents);
/// What is committed.
std::string objectContents(HOBJ hObj);

OmsObjectRecord objectRecord(HOBJ hObj);
/// The objects that have a file on the default volume.
std::vector<HOBJ> storedObjects();

HOBJACC openObject(HOBJ hObj, OpenMode mode, u16 openOption = kOpenShared);
/// Makes these the whole contents of an open object.
void replaceContents(HOBJACC hObjAcc, std::string_view contents);
std::string contentsOfOpen(HOBJACC hObjAcc);

class StoreMachine : public BaseMachine {
protected:
    void SetUp() override;

    /// `kill -9`.
    void killServer() { server_.reset(); }

    /// Kills the server if it runs, and starts another. This process can use it at once.
    void restartServer();

    /// Stops the server where it is and returns once it has stopped, so that a request waits for its answer
    /// until the server goes on.
    void pauseServer() const;
    void resumeServer() const;

private:
    std::optional<Process> server_;
};

} // namespace lumaris::test
