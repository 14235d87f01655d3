// A furnished office without an object server, in which the administrator is logged on.
#pragma once

#include "outside/item-manager/criteria.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"
#include "tests/support/office.h"

#include <gmock/gmock.h>

namespace lumaris::test {

using namespace oim;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Ids = std::vector<ItemId>;

class ItemManagerTest : public BaseMachine {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp();
        createFolderDatabase();
        office_ = furnishOffice();
        logOnAs(kAdmin);
    }

    ItemId invoice(const std::string& number = "1")
    {
        return makeDocument(office_.invoice, {{office_.number, number}});
    }

    Office office_;
};

inline ItemHandle openItem(const ItemId& item, ItemAccess access = ItemAccess::Update)
{
    Reply reply;
    requireOk(reply.call(OIMOPENITEM, item, access));
    return reply.aux();
}

inline std::string readThrough(ItemHandle handle, AttrId attribute)
{
    Reply reply;
    requireOk(reply.call(OIMREADITEMATTR, handle, attribute));
    return reply.text();
}

inline u16 countOf(const ItemId& container, Filter filter = {})
{
    Reply reply;
    requireOk(reply.call(OIMTOCCOUNT, container, filter, nullptr));
    return reply.aux();
}

/// A process that is logged on as `userId`, and keeps what `action` took until it is killed: "checkout" or
/// "open" the item, "write" in a transaction, or "nothing".
Process otherProcess(const std::string& userId, const std::string& action, const ItemId& item = {});

} // namespace lumaris::test
