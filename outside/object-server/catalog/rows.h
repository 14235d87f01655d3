// Reading result rows into records, for the catalog's own files.
#pragma once

#include "outside/sqlite/database.h"
#include "platform/kernel/text.h"

namespace lumaris::server {

/// Reads the columns of the current row into the fields, in order.
template <typename... Fields>
void readColumns(const sqlite::Rows& rows, Fields&... fields)
{
    int column = 0;
    const auto read = [&]<typename Field>(Field& field) {
        if constexpr (std::is_array_v<Field>)
            copyText(field, rows.text(column++));
        else
            field = rows.get<Field>(column++);
    };
    (read(fields), ...);
}

/// One record for each row, from the named members.
template <typename Record, typename... Members>
std::vector<Record> readRecords(sqlite::Rows rows, Members... members)
{
    std::vector<Record> records;
    while (rows.next()) {
        Record& record = records.emplace_back();
        readColumns(rows, record.*members...);
    }
    return records;
}

template <typename Record>
std::optional<Record> firstOf(std::vector<Record> records)
{
    if (records.empty())
        return std::nullopt;
    return std::move(records.front());
}

/// A reference to nothing is NULL in the tables and 0 everywhere else.
template <typename Id>
std::optional<Id> nullIfZero(Id id)
{
    return id == 0 ? std::nullopt : std::optional{id};
}

} // namespace lumaris::server
