// A process's logon to a database, with all that lasts until it logs off. Any thread may call.
#pragma once

#include "outside/item-manager/engine/connection.h"
#include "outside/item-manager/engine/handle_table.h"
#include "outside/item-manager/engine/presence.h"

namespace lumaris::oim {

struct OpenItem;
struct Listing;

/// In whose name the process acts.
struct Actor {
    std::string userId;
    u16 number = 0; ///< 0 for a system identity
    bool mayCheckInAll = false;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    /// Null while the process is not logged on.
    static std::shared_ptr<Session> current();
    /// Ends the session that was current before.
    static void makeCurrent(std::shared_ptr<Session> session);

    explicit Session(std::string hostPath);

    const std::string& hostPath() const { return hostPath_; }
    const std::string& exitModule() const { return exitModule_; }
    Presence& presence() { return *presence_; }
    HandleTable<OpenItem>& openItems() { return openItems_; }
    HandleTable<Listing>& listings() { return listings_; }

    Actor actor() const;
    void actAs(Actor actor);

    /// The calling thread's, which closes with the thread or the session.
    std::shared_ptr<Connection> connection();
    /// Whether the calling thread is at work in an entry, and so calls from an exit.
    static bool isInsideEntry();
    void closeConnections();

private:
    const std::string hostPath_;
    const std::string exitModule_;
    std::unique_ptr<Presence> presence_; ///< Ahead of the open items, whose locks it holds.
    HandleTable<OpenItem> openItems_;
    HandleTable<Listing> listings_;

    mutable std::mutex mutex_;
    Actor actor_;
    bool closed_ = false;
    std::vector<std::weak_ptr<Connection>> connections_;
};

} // namespace lumaris::oim
