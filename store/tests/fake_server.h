// A server in the test's own process that answers what the test says, and remembers what it was sent.
#pragma once

#include "base/status.h"
#include "platform/kernel/pipe.h"
#include "platform/kernel/thread.h"
#include "store/protocol/frame.h"

#include <functional>
#include <mutex>

namespace lumaris::test {

using Message = std::vector<u8>;

/// The messages of a proper reply to `request`.
inline std::vector<Message> replyTo(store::OmsRequestHeader request, const store::Reply& reply)
{
    request.usKind = store::MessageKind::Reply;
    // The length in the header is how the reader learns whether a data message follows. An empty
    // reply is therefore two messages, header and status, and one with three bytes of data is
    // three messages, with 3 announced here.
    request.ulDataLength = static_cast<u32>(reply.data.size());
    const auto header = encodeHeader(request);
    const auto status = encodeStatus({kStatusSize, reply.code, reply.usAux, reply.ulValue, reply.ulLogEntry});
    std::vector<Message> messages{{header.begin(), header.end()}, {status.begin(), status.end()}};
    if (!reply.data.empty())
        messages.push_back(reply.data);
    return messages;
}

class FakeServer {
public:
    /// An answer without messages hangs up.
    using Script = std::function<std::vector<Message>(const store::OmsRequestHeader&)>;

    explicit FakeServer(const char* pipeName)
        : pipe_(*kernel::Pipe::create(pipeName)), thread_(*kernel::Thread::start([this] { serve(); }))
    {}

    // serve() runs until connect() fails, so the handle is closed here, before the members are
    // destroyed.
    ~FakeServer() { kernel::closeHandle(pipe_.handle()); }

    void answerWith(Script script)
    {
        const std::scoped_lock lock{mutex_};
        script_ = std::move(script);
    }

    void answerWith(const store::Reply& reply)
    {
        answerWith([reply](const store::OmsRequestHeader& request) { return replyTo(request, reply); });
    }

    /// The messages that came since the last call.
    std::vector<Message> takeReceived()
    {
        const std::scoped_lock lock{mutex_};
        return std::exchange(received_, {});
    }

private:
    void serve()
    {
        while (!failed(pipe_.connect())) {
            while (serveRequest()) {
            }
            pipe_.disconnect();
        }
    }

    bool serveRequest()
    {
        store::HeaderBytes bytes{};
        if (!pipe_.read(bytes))
            return false;
        const auto header = store::decodeHeader(bytes);
        // Data is read only when the header announces it, because a request without data sends no
        // second message to wait for.
        const Message data = header.ulDataLength != 0 ? pipe_.readMessage().valueOr({}) : Message{};

        // The lock is held while the script runs, so a script must not call answerWith() or
        // takeReceived() on its own server: the mutex is not recursive. Recording comes before the
        // answer, so a client that has its reply will find its request in takeReceived().
        const std::scoped_lock lock{mutex_};
        received_.emplace_back(bytes.begin(), bytes.end());
        if (!data.empty())
            received_.push_back(data);
        const std::vector<Message> answer = script_(header);
        const std::vector<Bytes> messages(answer.begin(), answer.end());
        return !answer.empty() && !failed(pipe_.writeMessages(messages));
    }

    std::mutex mutex_;
    Script script_ = [](const store::OmsRequestHeader& request) { return replyTo(request, {}); };
    std::vector<Message> received_;
    kernel::Pipe pipe_;
    // Declared last because serve() uses every member above: they are constructed before the
    // thread starts, and destroyed after it.
    kernel::Thread thread_;
};

} // namespace lumaris::test
