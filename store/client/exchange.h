// How the library's routines ask a server, and what they do with the answer. Any thread may call.
#pragma once

#include "base/utility/call.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/memory.h"
#include "store/protocol/arguments.h"
#include "store/protocol/record_codec.h"

#include <algorithm>

namespace lumaris::store {

/// What the error log calls a request.
inline constexpr const char* kRequestName = "OmsWoGenFr";

/// A failed exchange gives a reply with only its code. `pStatus` gets the code and the log's chain.
Reply exchange(LmsStatus* pStatus, Function function, const ArgumentWriter& arguments,
               MessageKind kind = MessageKind::Request);

template <typename... Args>
Reply ask(LmsStatus* pStatus, Function function, const Args&... args)
{
    return exchange(pStatus, function, ArgumentWriter{args...});
}

/// How often a request is sent while a record is locked.
inline constexpr u16 kTriesWhileBusy = 20;

/// Calls `request(tryNumber)` once a second until the answer is not ObjectBusy, at most `tries` times.
template <typename Request>
Reply askWhileBusy(u16 tries, Request request)
{
    constexpr kernel::Milliseconds kPause = 1000;
    Reply reply = request(u16{0});
    for (u16 tryNumber = 1; tryNumber < tries && reply.code == Code::ObjectBusy; ++tryNumber) {
        kernel::sleep(kPause);
        reply = request(tryNumber);
    }
    return reply;
}

inline Code failRequest(Call& call, const Reply& reply, Site site)
{
    return call.fail(reply.code, site, {kRequestName, reply.code});
}

/// For reply data that does not have the layout of its function.
inline Code failReplyData(Call& call, Site site)
{
    return call.fail(Code::CommunicationFailed, site, kRequestName);
}

/// The outcome of a routine that goes on after a failure, to release what it holds: every failure is
/// logged, and the first one counts.
class FirstFailure {
public:
    explicit FirstFailure(Call& call) : call_(call) {}

    /// Answers whether the step went well.
    bool note(Code code, Site site, const char* called);

    /// For a code that has been logged already.
    void keep(Code code) { code_ = code_ == Code::Ok ? code : code_; }

    explicit operator bool() const { return code_ != Code::Ok; }
    Code code() const { return code_; }

private:
    Call& call_;
    Code code_ = Code::Ok;
};

// The ways in which a good reply becomes the results of a call.

/// The two numbers as they came.
Code deliverNumbers(Call& call, const Reply& reply);

/// The same, but data that came takes the place of `ulValue`, as a segment of bytes.
Code deliverBytes(Call& call, const Reply& reply);

Code failAllocation(Call& call);

template <typename Element>
Code deliverArray(Call& call, std::span<const Element> elements, u16 usAux)
{
    if (elements.empty())
        return call.succeed();
    auto array = kernel::makeSegmentArray<Element>(elements.size());
    if (!array)
        return failAllocation(call);
    std::copy(elements.begin(), elements.end(), array.get());
    return call.succeed(usAux, toValue(array.release()));
}

inline constexpr Site kDeliverySite{90};

template <typename Record>
Code deliverRecord(Call& call, const Reply& reply)
{
    const auto record = decoded<Record>(reply.data);
    if (!record)
        return failReplyData(call, kDeliverySite);
    return deliverArray<Record>(call, {&*record, 1}, 0);
}

/// `usAux` entries, of which the caller is not shown the first `kHidden`.
template <typename Entry, size_t kHidden = 0>
Code deliverList(Call& call, const Reply& reply)
{
    ByteReader reader{reply.data};
    const auto list = decodeList<Entry>(reader, reply.usAux);
    if (!reader.ok())
        return failReplyData(call, kDeliverySite);
    const auto shown = std::span{list}.subspan(std::min(kHidden, list.size()));
    return deliverArray<Entry>(call, shown, static_cast<u16>(shown.size()));
}

/// A record with its list behind it, in one segment.
template <typename Record, typename Entry, u16 Record::*kCount, Entry* Record::*kList>
Code deliverRecordWithList(Call& call, const Reply& reply)
{
    static_assert(sizeof(Record) % alignof(Entry) == 0);
    ByteReader reader{reply.data};
    const auto head = decode<Record>(reader);
    const auto list = decodeList<Entry>(reader, head.*kCount);
    if (!reader.ok())
        return failReplyData(call, kDeliverySite);

    auto record = kernel::makeSegment<Record>(list.size() * sizeof(Entry));
    if (!record)
        return failAllocation(call);
    *record = head;
    if (!list.empty()) {
        (*record).*kList = reinterpret_cast<Entry*>(record.get() + 1);
        std::uninitialized_copy(list.begin(), list.end(), (*record).*kList);
    }
    return call.succeed(0, toValue(record.release()));
}

/// Takes over what a routine delivered.
template <typename T>
kernel::SegmentPtr<T> takeResult(LmsStatus* pStatus)
{
    kernel::SegmentPtr<T> result{pStatus->valueAs<std::remove_extent_t<T>>()};
    pStatus->ulValue = 0;
    return result;
}

/// A routine that is one request: it sends its arguments, logs a failure and delivers the reply.
struct RequestRoutine {
    Routine routine;
    Function function;
    Code (*deliver)(Call&, const Reply&) = deliverNumbers;
    const char* called = kRequestName;

    template <typename... Args>
    Code operator()(LmsStatus* pStatus, const Args&... args) const
    {
        return run(pStatus, ArgumentWriter{args...});
    }

    Code run(LmsStatus* pStatus, const ArgumentWriter& arguments) const;
};

} // namespace lumaris::store
