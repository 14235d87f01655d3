// The functions that the two servers answer. Each is a plain routine, `Reply f(Request&, arguments...)`,
// whose parameter types say which arguments its request must have.
#pragma once

#include "outside/object-server/state.h"
#include "store/protocol/arguments.h"
#include "store/protocol/record_codec.h"

#include <tuple>

namespace lumaris::server {

using store::Reply;
using store::ServerFunction;
using store::StagerFunction;
using Text = std::string_view;

struct Answerer {
    store::Function function;
    Reply (*answer)(Request&, store::ArgumentReader&);
};

using FunctionTable = std::span<const Answerer>;

FunctionTable objectFunctions();
FunctionTable openFunctions();
FunctionTable definitionFunctions();
FunctionTable volumeFunctions();
FunctionTable workFunctions();
FunctionTable stagerFunctions();

template <typename... Args>
Reply callWithArguments(Reply (*routine)(Request&, Args...), Request& request, store::ArgumentReader& reader)
{
    std::tuple<Args...> arguments;
    std::apply([&](Args&... each) { (reader.read(each), ...); }, arguments);
    require(reader.matched(), store::kMalformedMessage);
    return std::apply([&](Args... each) { return routine(request, each...); }, arguments);
}

/// A row of a table.
template <auto kRoutine>
constexpr Answerer answered(store::Function function)
{
    return {function, [](Request& request, store::ArgumentReader& reader) {
                return callWithArguments(kRoutine, request, reader);
            }};
}

/// A raw argument that is exactly `count` records.
template <typename Record>
std::vector<Record> recordsIn(Bytes bytes, size_t count)
{
    ByteReader reader{bytes};
    std::vector<Record> records = store::decodeList<Record>(reader, count);
    require(reader.ok() && reader.atEnd(), store::kMalformedMessage);
    return records;
}

template <typename Record>
Record recordIn(Bytes bytes)
{
    return recordsIn<Record>(bytes, 1).front();
}

/// The name in the field by which a request says where it comes from.
inline Text machineIn(Bytes field)
{
    return ByteReader{field}.readPaddedText(field.size());
}

/// No list of any record is longer.
inline constexpr size_t kLongestList = store::kLongestReplyData / sizeof(HOBJ);

/// Appends as many whole records as a reply has room for, and answers their number.
template <typename Record, typename List>
u16 appendList(std::vector<u8>& data, const List& list)
{
    u16 count = 0;
    for (const Record& record : list) {
        const std::vector<u8> bytes = store::encoded(record);
        if (data.size() + bytes.size() > store::kLongestReplyData)
            break;
        data.insert(data.end(), bytes.begin(), bytes.end());
        ++count;
    }
    return count;
}

template <typename Record>
Reply recordReply(const Record& record)
{
    return {.data = store::encoded(record)};
}

template <typename Record, typename List>
Reply listReply(const List& list)
{
    Reply reply;
    reply.usAux = appendList<Record>(reply.data, list);
    return reply;
}

/// A record that counts its list in `countField`, and the list.
template <typename Entry, typename Record, typename List>
Reply recordWithListReply(Record record, u16 Record::*countField, const List& list)
{
    Reply reply = recordReply(record);
    record.*countField = appendList<Entry>(reply.data, list);
    ByteWriter head{MutableBytes{reply.data}};
    store::encode(head, record);
    return reply;
}

} // namespace lumaris::server
