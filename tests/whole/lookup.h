// Finding what an installation made by its name, for the whole-system tests' helpers.
#pragma once

#include "platform/kernel/text.h"
#include "tests/support/office.h"

#include <optional>
#include <string_view>

namespace lumaris::test {

/// The workbasket, attribute or class of that name, in any case.
template <typename Id, typename Info, typename Describe>
std::optional<Id> named(Code (*enumerate)(const char*, u16, NotifyHandle, u16, LmsStatus*), Describe describe,
                        std::string_view name)
{
    oim::Reply all;
    requireOk(all.call(enumerate, oim::kAllSystems));
    for (const Id& id : all.list<Id>()) {
        oim::Reply info;
        requireOk(info.call(describe, id));
        if (equalsIgnoringCase(std::string_view{info.as<Info>()->szName}, name))
            return id;
    }
    return std::nullopt;
}

} // namespace lumaris::test
