// Scoped owners for what the item manager lends: an open item and a transaction. A reply is owned by
// oim::Reply. Each call is synchronous, and leaves its outcome in the caller's reply for the log.
#pragma once

#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"

namespace lumaris {

/// Closes its item without saving when it ends. It may be moved to another thread.
class OpenItem {
public:
    OpenItem() = default;
    /// Holds nothing after a failure. Reading an item that another holds is a success.
    OpenItem(const ItemId& id, oim::ItemAccess access, oim::Reply& reply);
    OpenItem(OpenItem&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    OpenItem& operator=(OpenItem&& other) noexcept;
    ~OpenItem() { discard(); }

    explicit operator bool() const { return handle_ != 0; }
    oim::ItemHandle handle() const { return handle_; }

    /// It holds nothing afterwards, whatever the outcome.
    Code close(oim::CloseMode mode, oim::Reply& reply);
    void discard();

private:
    oim::ItemHandle handle_ = 0;
};

/// The calling thread's transaction, which is backed out unless it was ended.
class Transaction {
public:
    explicit Transaction(oim::Reply& reply) : open_(reply.call(OIMSTARTTRANSACTION) == Code::Ok) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    /// Whether it was started, and this object has not ended it.
    explicit operator bool() const { return open_; }

    Code commit(oim::Reply& reply) { return end(oim::TransactionEnd::Commit, reply); }
    Code backOut(oim::Reply& reply) { return end(oim::TransactionEnd::BackOut, reply); }

private:
    Code end(oim::TransactionEnd how, oim::Reply& reply);

    bool open_;
};

} // namespace lumaris
