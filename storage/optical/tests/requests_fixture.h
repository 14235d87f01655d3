// The optical library's manager on its own, called as the mount manager calls it, with a queue of its
// own for the completions.
#pragma once

#include "outside/optical-library/library.h"
#include "platform/kernel/testing.h"
#include "storage/optical/manager.h"
#include "tests/support/base_machine.h"

#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace lumaris::optical {

using mount::Completion;

// Bits 23 and 24, the same two drives that SetUp gives the library.
constexpr u32 kDrivesXY = (1U << ('X' - 'A')) | (1U << ('Y' - 'A'));

// The two records of one mount as raw bytes, in the form in which the manager takes them.
struct Request {
    std::array<u8, mount::kIdentitySize> identity{};
    std::array<u8, mount::kDataSize> data{};
};

class Requests : public test::BaseMachine {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp();
        ASSERT_EQ(setDrives({"X:", "Y:"}), "");
        ASSERT_EQ(createVolume({.name = "VOL1", .number = 1, .capacityMb = 10}), "");
        // VOL2 allows two volumes on its drive, while VOL1 keeps the default limit. The busy drive
        // tests rest on this difference.
        ASSERT_EQ(createVolume({.name = "VOL2", .number = 2, .capacityMb = 10, .driveLimit = 2}), "");
        auto created = kernel::QueueHandle::create("\\QUEUES\\TEST\\DONE");
        ASSERT_TRUE(created);
        completions_ = std::move(*created);
    }

    void TearDown() override
    {
        // The manager ends before the machine under it is taken down. Tests that have freed it
        // already get Ok here again.
        EXPECT_EQ(DevMgrFree(), Code::Ok);
        BaseMachine::TearDown();
    }

    Code start(u32 drives = kDrivesXY, const char* parameters = "")
    {
        mount::DevMgrInitBlock init;
        init.ulValue = drives;
        std::strncpy(init.szParameters, parameters, sizeof init.szParameters);
        init.hCompletionQueue = completions_.handle();
        LmsStatus status;
        return DevMgrInit(&init, &status);
    }

    // With wait 0 a volume out of reach is refused in the return value; with 1 the request is kept
    // and ends in a completion. The number 0 asks by name alone.
    Code mount(u16 mountId, const char* name, u32 number, u16 wait = 1, u16 priority = 0)
    {
        // The manager fills in the data after this call returns, so the bytes must stay where they
        // are. Entries of a map do not move when others are added.
        Request& request = requests_[mountId];
        mount::writeIdentity(request.identity, {name, number, 2});
        mount::writeVolumeData(request.data, {});
        return DevMgrMountVolume(request.identity.data(), wait, priority, mountId, request.data.data());
    }

    Code dismount(u16 mountId)
    {
        // The call gets a copy, so the stored request keeps what the mount wrote.
        Request copy = requests_[mountId];
        return DevMgrDismountVolume(mountId, copy.identity.data(), copy.data.data());
    }

    /// The next completion, as kind and mount id; nothing when none comes within the time-out.
    std::optional<std::pair<Completion, u16>> completion(kernel::Milliseconds timeout = kernel::kForever)
    {
        const auto element = completions_.read(timeout);
        if (!element)
            return std::nullopt;
        // The queue element carries the kind in its request field and the mount id in its length
        // field.
        return std::pair{static_cast<Completion>(element->request), element->length};
    }

    mount::VolumeData dataOf(u16 mountId) { return mount::readVolumeData(requests_[mountId].data); }

private:
    kernel::QueueHandle completions_;
    std::map<u16, Request> requests_;
};

using Done = std::optional<std::pair<Completion, u16>>;

} // namespace lumaris::optical
