// A search's statement is put together from fixed pieces. Its values are only ever parameters.
#include "outside/item-manager/sql/columns.h"

#include <algorithm>
#include <variant>

namespace lumaris::oim::sql {
namespace {

using Test = Condition::Test;

/// Sorts after every character that a text can hold.
constexpr std::string_view kLastCharacter = "\U0010FFFF";
constexpr std::string_view kWildcards = "%_";

// Text and parameters grow together: each piece brings the values for its own question marks, in
// their order, because prepare() binds them by position alone.
class Statement {
public:
    template <typename... Values>
    void add(std::string_view piece, const Values&... values)
    {
        text_ += piece;
        (parameters_.emplace_back(values), ...);
    }

    void add(const Statement& inner)
    {
        text_ += inner.text_;
        parameters_.insert(parameters_.end(), inner.parameters_.begin(), inner.parameters_.end());
    }

    // The filter's parameters are not among these. The caller binds them to the returned rows
    // before reading any, so their question marks must be the last in the text.
    sqlite::Rows prepare(Database& db) const
    {
        sqlite::Rows rows = db.query(text_);
        for (const auto& parameter : parameters_)
            std::visit([&](const auto& value) { rows.bind(value); }, parameter);
        return rows;
    }

private:
    std::string text_;
    std::vector<std::variant<i64, std::string>> parameters_;
};

/// Some databases take a backslash for LIKE's escape unasked, so it is named as such and doubled.
std::string withBackslashesDoubled(std::string_view pattern)
{
    std::string doubled;
    // The pattern a\b becomes a\\b, which LIKE reads as one plain backslash. The wildcards pass
    // unchanged and keep their meaning.
    for (const char byte : pattern)
        doubled.append(byte == '\\' ? 2 : 1, byte);
    return doubled;
}

/// A condition on the table `item_values v`.
void addValueTest(Statement& statement, const Condition& condition)
{
    const std::string key = toStored(condition.value.matchKey);
    // An Absent condition adds nothing to this, so under NOT EXISTS it asks for items without any
    // value of the attribute.
    statement.add("v.item = i.item AND v.attribute = ?", condition.attribute);
    if (condition.test == Test::Exact)
        statement.add(" AND v.match_key = ? AND v.value = ?", key, toStored(condition.value.text));
    if (condition.test == Test::Equal)
        statement.add(" AND v.match_key = ?", key);
    if (condition.test == Test::Pattern) {
        // What precedes the first wildcard narrows the part of the index that has to be read.
        const std::string start = key.substr(0, key.find_first_of(kWildcards));
        // For the key AB%C the range runs from AB to AB followed by the last character, and LIKE
        // then decides within it. A key that starts with a wildcard leaves the start empty, and
        // the range narrows nothing.
        statement.add(" AND v.match_key BETWEEN ? AND ? AND v.match_key LIKE ? ESCAPE '\\'", start,
                      start + std::string{kLastCharacter}, withBackslashesDoubled(key));
    }
}

size_t lengthBeforeWildcard(const Condition& condition)
{
    // Without a wildcard find_first_of() gives npos, the largest size_t, and the minimum is the
    // whole length: AB%C gives 2, ABCD gives 4.
    return std::min(condition.value.matchKey.find_first_of(kWildcards), condition.value.matchKey.size());
}

/// The condition with which to enter the index of values; null when none can.
const Condition* leadingCondition(const std::vector<Condition>& conditions)
{
    // The better kind of test wins, and among equals the longer fixed start: ABC% is preferred to
    // AB%.
    const auto best = std::ranges::min_element(conditions, [](const Condition& a, const Condition& b) {
        return a.test != b.test ? a.test < b.test : lengthBeforeWildcard(a) > lengthBeforeWildcard(b);
    });
    // Absent sorts last, so it comes out best only when no other kind is there. The pointer leads
    // into the caller's vector, which statementFor() relies on to recognise the condition by its
    // address.
    return best != conditions.end() && best->test != Test::Absent ? &*best : nullptr;
}

Statement statementFor(const Query& query)
{
    Statement statement;
    const Condition* leading = leadingCondition(query.conditions);
    if (leading) {
        // SQLite keeps the order of the tables in a CROSS JOIN, so it enters by the values. An
        // item appears once, as it has at most one value for an attribute.
        statement.add("SELECT i.item, i.id FROM item_values v CROSS JOIN items i WHERE ");
        addValueTest(statement, *leading);
        statement.add(" AND ");
    } else {
        statement.add("SELECT i.item, i.id FROM items i WHERE ");
    }

    if (query.classId != 0)
        statement.add("i.class = ? AND ", query.classId);
    // An item has one holder, so two different users here match nothing.
    for (const u16 holder : query.holders)
        statement.add("i.holder = ? AND ", holder);
    for (const Condition& condition : query.conditions) {
        if (&condition == leading)
            continue;
        statement.add(condition.test == Test::Absent ? "NOT EXISTS" : "EXISTS");
        statement.add(" (SELECT 1 FROM item_values v WHERE ");
        addValueTest(statement, condition);
        statement.add(") AND ");
    }
    // Ends the chain, as each piece before it leaves an open AND, and puts the filter's question
    // marks last.
    statement.add(kFilterCondition);
    return statement;
}

} // namespace

sqlite::Rows queryHits(Database& db, const Query& query)
{
    sqlite::Rows rows = statementFor(query).prepare(db);
    bindFilter(rows, query.filter);
    return rows;
}

void readHits(sqlite::Rows& rows, const Query& query, Hits& hits)
{
    // The limit counts what earlier searches left in `hits` as well, and an item found again does
    // not add to it.
    while (hits.size() < query.limit && rows.next())
        hits.emplace(rows.integer(0), ItemId::fromText(rows.text(1)));
}

// The guard's one row leads, and each hit comes beside it; without hits the row comes alone.
sqlite::Rows queryGuardedHits(Database& db, const Query& query)
{
    Statement statement;
    statement.add("SELECT g.definitions, g.first_wake, h.item, h.id FROM search_guard g LEFT JOIN (");
    statement.add(statementFor(query));
    statement.add(") h ON 1 = 1");
    sqlite::Rows rows = statement.prepare(db);
    bindFilter(rows, query.filter);
    return rows;
}

SearchGuard readGuardedHits(sqlite::Rows& rows, const Query& query, Hits& hits)
{
    if (!rows.next())
        throw sqlite::Error{sqlite::ErrorKind::Damaged, "the database has lost the row of its search guard"};
    const SearchGuard guard{rows.integer(0), rows.integer(1)};
    // The left join gives a null item only when the search found nothing.
    if (rows.isNull(2))
        return guard;
    // The first row has already been fetched for the guard and carries a hit too, so it is taken
    // before next() is called.
    do
        hits.emplace(rows.integer(2), ItemId::fromText(rows.text(3)));
    while (hits.size() < query.limit && rows.next());
    return guard;
}

void addHits(Database& db, const Query& query, Hits& hits)
{
    sqlite::Rows rows = queryHits(db, query);
    readHits(rows, query, hits);
}

std::vector<ItemId> createdBefore(Database& db, const Filter& filter, ClassId classId,
                                  const kernel::DateTime& day, const kernel::DateTime& time)
{
    // The division cuts `day` to its midnight and the remainder keeps only the time of day: were a
    // day 100 stamps long, 1234 would give 1200 and 34.
    auto rows = db.query(
        std::string{
            "SELECT i.id FROM items i WHERE i.class = ? AND (i.created < ? OR i.created % ? < ?) AND "} +
            kFilterCondition + " ORDER BY i.item LIMIT ?",
        classId, toStamp(day) / kStampsPerDay * kStampsPerDay, kStampsPerDay, toStamp(time) % kStampsPerDay);
    bindFilter(rows, filter);
    // LIMIT stands after the filter in the text, so its value is bound after the filter's.
    rows.bind(kLargestCount);
    return readIds(std::move(rows));
}

} // namespace lumaris::oim::sql
