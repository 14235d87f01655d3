// The queue of requests between the calls of list_object.h, on any thread, and the list's own thread.
#include "outside/list-window/list_window.h"

#include <deque>
#include <mutex>

namespace lumaris::lobj {
namespace {

/// The requests of each live list. A call queues its request here under the lock, so that a list that ends
/// meanwhile still answers it.
struct RequestQueues {
    std::mutex lock;
    std::unordered_map<win::Window, std::deque<std::unique_ptr<Request>>> byList;
};

RequestQueues& queues()
{
    static RequestQueues all;
    return all;
}

} // namespace

void openRequests(win::Window client)
{
    const std::scoped_lock guard{queues().lock};
    queues().byList[client];
}

std::unique_ptr<Request> queueRequest(win::Window client, std::unique_ptr<Request> request)
{
    const std::scoped_lock guard{queues().lock};
    const auto found = queues().byList.find(client);
    if (found == queues().byList.end() || !client.post(kRequestQueued))
        return request;
    found->second.push_back(std::move(request));
    return nullptr;
}

std::unique_ptr<Request> nextRequest(win::Window client)
{
    const std::scoped_lock guard{queues().lock};
    const auto found = queues().byList.find(client);
    if (found == queues().byList.end() || found->second.empty())
        return nullptr;
    std::unique_ptr<Request> request = std::move(found->second.front());
    found->second.pop_front();
    return request;
}

void closeRequests(win::Window client)
{
    std::deque<std::unique_ptr<Request>> left;
    {
        const std::scoped_lock guard{queues().lock};
        const auto found = queues().byList.find(client);
        if (found == queues().byList.end())
            return;
        left = std::move(found->second);
        queues().byList.erase(found);
    }
    for (const std::unique_ptr<Request>& request : left) {
        request->record->list = client;
        request->record->code = 0;
        postNotice(request->owner, request->notice, 0, request->record);
    }
}

} // namespace lumaris::lobj
