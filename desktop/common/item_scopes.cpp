/*
 * Hands the duty to close an item or end a transaction from object to object, and drops it before
 * the item manager is called, so a failed call is not repeated by the destructor.
 */
#include "desktop/common/item_scopes.h"

namespace lumaris {

OpenItem::OpenItem(const ItemId& id, oim::ItemAccess access, oim::Reply& reply)
{
    const Code code = reply.call(OIMOPENITEM, id, access);
    // Both codes deliver a handle in aux; after any other the object stays empty.
    if (code == Code::Ok || code == Code::OpenedWhileHeld)
        handle_ = reply.aux();
}

OpenItem& OpenItem::operator=(OpenItem&& other) noexcept
{
    if (this != &other) {
        discard();
        // The source is emptied, so one object alone closes the item.
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

Code OpenItem::close(oim::CloseMode mode, oim::Reply& reply)
{
    return reply.call(OIMCLOSEITEM, std::exchange(handle_, 0), mode);
}

void OpenItem::discard()
{
    oim::Reply reply;
    if (handle_ != 0)
        close(oim::CloseMode::Discard, reply);
}

Transaction::~Transaction()
{
    oim::Reply reply;
    if (open_)
        backOut(reply);
}

Code Transaction::end(oim::TransactionEnd how, oim::Reply& reply)
{
    open_ = false;
    return reply.call(OIMENDTRANSACTION, how);
}

} // namespace lumaris
