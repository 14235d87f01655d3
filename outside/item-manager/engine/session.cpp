/*
 * Keeps the one current session of the process behind a mutex, and gives each calling thread its
 * own connection to that session. A thread's link owns the connection and only watches the
 * session, while the session only watches its connections, so a connection can end with its thread
 * and the session can still close those that remain. Replacing the current session closes the old
 * one's connections before its presence is left.
 */
#include "outside/item-manager/engine/session.h"

#include "outside/item-manager/settings.h"
#include "platform/kernel/scope.h"

namespace lumaris::oim {
namespace {

struct Current {
    std::mutex mutex;
    std::shared_ptr<Session> session;
};

Current& processWide()
{
    static kernel::Immortal<Current> current;
    return *current;
}

struct ThreadLink {
    std::weak_ptr<Session> session;
    std::shared_ptr<Connection> connection;
};

/// Its destructor is what backs out the transaction of a thread that ends.
thread_local ThreadLink threadLink;

} // namespace

std::shared_ptr<Session> Session::current()
{
    const std::lock_guard guard{processWide().mutex};
    return processWide().session;
}

void Session::makeCurrent(std::shared_ptr<Session> session)
{
    // Taken out under the lock but ended after it, so that callers of current() do not wait while
    // connections close.
    std::shared_ptr<Session> previous;
    {
        const std::lock_guard guard{processWide().mutex};
        previous = std::exchange(processWide().session, std::move(session));
    }
    if (!previous)
        return;
    previous->closeConnections();
    previous->presence_->leave();
}

Session::Session(std::string hostPath)
    : hostPath_(std::move(hostPath)), exitModule_(oim::exitModule()), presence_(Presence::open(hostPath_))
{}

Actor Session::actor() const
{
    const std::lock_guard guard{mutex_};
    return actor_;
}

void Session::actAs(Actor actor)
{
    const std::lock_guard guard{mutex_};
    actor_ = std::move(actor);
}

std::shared_ptr<Connection> Session::connection()
{
    // An ended session locks to null, so a new session at the same address is not mistaken for it.
    if (threadLink.session.lock().get() == this)
        return threadLink.connection;

    auto connection = std::make_shared<Connection>(hostPath_);
    const std::lock_guard guard{mutex_};
    // Tested under the mutex that closeConnections() holds, so a new connection is either refused
    // here or already listed when the closing starts.
    if (closed_)
        refuse(Code::NotLoggedOn);
    std::erase_if(connections_, [](const auto& earlier) { return earlier.expired(); });
    connections_.push_back(connection);
    threadLink = {weak_from_this(), connection};
    return connection;
}

bool Session::isInsideEntry()
{
    return threadLink.connection && threadLink.connection->isEntered();
}

void Session::closeConnections()
{
    const std::lock_guard guard{mutex_};
    closed_ = true;
    for (const auto& known : std::exchange(connections_, {})) {
        if (const auto connection = known.lock())
            connection->close();
    }
}

} // namespace lumaris::oim
