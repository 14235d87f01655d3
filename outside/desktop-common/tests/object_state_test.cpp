/*
 * Takes one stored object through the states that LibQueryObjectState tells apart. The steps build
 * on each other, and the server is killed last because the earlier calls need it.
 */
#include "outside/desktop-common/items.h"
#include "tests/support/store_machine.h"

namespace lumaris {
namespace {

class StoredObjects : public test::StoreMachine {};

TEST_F(StoredObjects, TheStateTellsAvailableFromUnmountedMissingAndUnreachable)
{
    const HOBJ note = test::storeObject(std::string(1234, 'x'));
    u16 group = 0;
    u32 size = 0;
    ErrorChain chain = 0;
    EXPECT_EQ(LibQueryObjectState(note, group, size, &chain), ObjectState::Available);
    EXPECT_EQ(group, kDefaultStorageGroup);
    EXPECT_EQ(size, 1234U);

    LmsStatus status;
    ASSERT_EQ(callSync(LmsDefineObjectStgClass, &status, "OPTICAL", u16{0}, "QORNPRDM"), Code::Ok);
    // The server returns the new class's number in usAux, and the next call moves the volume's
    // objects into it.
    const auto optical = static_cast<u8>(status.usAux);
    ASSERT_EQ(callSync(LmsChangeVolStgClass, &status, kDefaultStorageGroup, test::defaultVolume().ulSerial,
                       kDefaultStorageClass, optical),
              Code::Ok);
    EXPECT_EQ(LibQueryObjectState(note, group, size, &chain), ObjectState::NeedsMounting);
    // Waiting for a mount is a state, not an error, so nothing is logged.
    EXPECT_EQ(chain, 0U);

    // Nothing was stored under this id.
    EXPECT_EQ(LibQueryObjectState(note + 1, group, size, &chain), ObjectState::Failed);
    EXPECT_NE(chain, 0U);
    killServer();
    EXPECT_EQ(LibQueryObjectState(note, group, size, &chain), ObjectState::ServerUnreachable);
}

} // namespace
} // namespace lumaris
