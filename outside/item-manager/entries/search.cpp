// The two searches.
#include "outside/item-manager/criteria.h"
#include "outside/item-manager/engine/rules.h"
#include "outside/item-manager/engine/values.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/text.h"

namespace lumaris {

using namespace oim;

namespace {

using Test = sql::Condition::Test;

struct SearchRequest {
    Filter filter;
    ClassId resultClass;
    std::vector<u8> criteria;
    std::vector<u8> systemCriteria;
    ListKind listKind;
    kernel::SemaphoreHandle hCancel;
    Match match;
};

void requireWellFormed(const ByteReader& reader)
{
    if (!reader.ok())
        refuse(Code::InvalidValue, "search criteria");
}

/// Looked for among whole characters: the second half of a double-byte one may be a "_".
bool hasWildcards(std::string_view text)
{
    return kernel::CodePage::current().toUtf8(text).find_first_of("%_") != std::string::npos;
}

/// A statement takes a bounded number of parameters: the attributes of a very long group beyond these
/// are looked up one by one.
constexpr size_t kAttributesLookedUpAtOnce = 64;

/// A group's class and the attributes that its conditions name, looked up before the conditions are read.
struct GroupDefinitions {
    std::set<AttrId> named;
    sql::Definitions found;
};

/// It stops where the criteria are cut short, as reading the conditions will.
std::set<AttrId> attributesNamed(ByteReader reader, u16 count)
{
    std::set<AttrId> named;
    for (u16 read = 0; read < count && reader.ok() && named.size() < kAttributesLookedUpAtOnce; ++read) {
        const AttrId id = reader.readU16();
        reader.readTerminatedText();
        if (reader.ok() && !objectAttribute(id))
            named.insert(id);
    }
    return named;
}

/// Where the criteria's definitions come from: the database, or what was found there before.
struct Lookup {
    std::function<sql::Definitions(ClassId, const std::set<AttrId>&)> group;
    /// One that the group's look-up left out.
    std::function<std::optional<sql::Attribute>(AttrId)> attribute;
};

/// The definitions as the database has them now, which are also kept to guess from; `committed` when
/// the search reads them outside the caller's transaction.
Lookup lookUpInDatabase(Context& context, bool committed)
{
    return {
        .group =
            [&context, committed](ClassId classId, const std::set<AttrId>& named) {
                sql::Definitions found = sql::findClassAndAttributes(context.db, classId, named);
                context.connection.guesses().learn(classId, named, found, committed);
                return found;
            },
        .attribute = [&context](AttrId id) { return sql::findAttribute(context.db, id); },
    };
}

GroupDefinitions lookUpGroup(const Lookup& lookup, ClassId classId, const ByteReader& reader, u16 count)
{
    GroupDefinitions group{.named = attributesNamed(reader, count), .found = {}};
    group.found = lookup.group(classId, group.named);
    return group;
}

std::optional<sql::Attribute> definitionOf(const Lookup& lookup, const GroupDefinitions& group, AttrId id)
{
    if (const auto object = objectAttribute(id))
        return object;
    if (!group.named.contains(id))
        return lookup.attribute(id);
    const auto found = group.found.attributes.find(id);
    return found != group.found.attributes.end() ? std::optional{found->second} : std::nullopt;
}

sql::Condition readCondition(const Lookup& lookup, const GroupDefinitions& group, ByteReader& reader,
                             Match match)
{
    const AttrId id = reader.readU16();
    const std::string_view text = reader.readTerminatedText();
    requireWellFormed(reader);
    const sql::Attribute attribute = require(definitionOf(lookup, group, id), Code::AttrNotInClass);
    if (text.empty())
        return {id, Test::Absent, {}};

    Test test = Test::Equal;
    if (attribute.type == AttrType::Text && match == Match::Exact)
        test = Test::Exact;
    else if (attribute.type == AttrType::Text && hasWildcards(text))
        test = Test::Pattern;
    return {id, test, parseValue(attribute, text)};
}

std::vector<u16> readHolders(Bytes systemCriteria)
{
    std::vector<u16> holders;
    ByteReader reader{systemCriteria};
    for (u16 left = systemCriteria.empty() ? 0 : reader.readU16(); left != 0; --left) {
        const AttrId attribute = reader.readU16();
        const u16 comparison = reader.readU16();
        const auto user = parseNumber<u16>(reader.readTerminatedText());
        if (attribute != kAttrHolder || comparison != kOperatorEquals || !user)
            refuse(Code::InvalidValue, "system criteria");
        holders.push_back(*user);
    }
    requireWellFormed(reader);
    return holders;
}

/// One for each class group, or one for all classes when there are only system criteria.
std::vector<sql::Query> readQueries(const Lookup& lookup, const SearchRequest& request)
{
    sql::Query common{.filter = request.filter, .holders = readHolders(request.systemCriteria)};
    if (request.criteria.empty()) {
        if (common.holders.empty())
            refuse(Code::InvalidValue, "no search criteria");
        common.limit = SIZE_MAX;
        return {common};
    }

    common.limit = kMostHits + 1;
    std::vector<sql::Query> queries;
    ByteReader reader{request.criteria};
    for (u16 groupsLeft = reader.readU16(); groupsLeft != 0; --groupsLeft) {
        sql::Query& query = queries.emplace_back(common);
        query.classId = reader.readU16();
        const u16 count = reader.readU16();
        requireWellFormed(reader);
        const GroupDefinitions group = lookUpGroup(lookup, query.classId, reader, count);
        require(group.found.className, Code::UnknownClass, std::to_string(query.classId));
        while (query.conditions.size() < count)
            query.conditions.push_back(readCondition(lookup, group, reader, request.match));
    }
    requireWellFormed(reader);
    return queries;
}

std::vector<ItemId> idsOf(const sql::Hits& hits)
{
    std::vector<ItemId> ids;
    for (const auto& [key, id] : hits)
        ids.push_back(id);
    return ids;
}

/// A failure to read for the search, other than a stop.
[[noreturn]] void refuseAsFailed(const sqlite::Error& error)
{
    if (error.kind() == sqlite::ErrorKind::Interrupted)
        throw error;
    refuse(Code::SearchFailed, error.what());
}

std::vector<ItemId> findHits(Context& context, const SearchRequest& request)
{
    sql::Hits hits;
    const Lookup lookup = lookUpInDatabase(context, !context.db.inTransaction());
    try {
        readUntilCancelled(context, request.hCancel, [&] {
            for (const sql::Query& query : readQueries(lookup, request))
                sql::addHits(context.db, query, hits);
            return Answer{};
        });
    } catch (const sqlite::Error& error) {
        refuseAsFailed(error);
    }
    return idsOf(hits);
}

/// A definition that was not found before, so that the criteria cannot be read ahead.
struct NoGuess {};

/// A group's definitions as they were guessed.
struct GuessedGroup {
    ClassId classId;
    std::set<AttrId> named;
    sql::Definitions found;
};

/// The queries read with the definitions guessed from what was found before; nothing when some
/// definition was not found before or the criteria are refused, which is left to the search that looks
/// them up.
std::optional<std::vector<sql::Query>> guessQueries(Context& context, const SearchRequest& request,
                                                    std::vector<GuessedGroup>& guessed)
{
    const Lookup lookup{
        .group =
            [&](ClassId classId, const std::set<AttrId>& named) {
                auto found = context.connection.guesses().guess(classId, named);
                if (!found)
                    throw NoGuess{};
                guessed.push_back({classId, named, *found});
                return *found;
            },
        .attribute = [](AttrId) -> std::optional<sql::Attribute> { throw NoGuess{}; },
    };
    try {
        return readQueries(lookup, request);
    } catch (const NoGuess&) {
        return std::nullopt;
    } catch (const Refusal&) {
        return std::nullopt;
    }
}

/// The search of one group in one statement, which reads the search guard beside the hits. Nothing when
/// it cannot be answered so: when some definitions were not found before as committed, when they have
/// changed since, or when an item is due. A failure is left to the search that looks everything up,
/// which answers it as it always has.
std::optional<std::vector<ItemId>> findHitsInOneStatement(Context& context, const SearchRequest& request)
{
    const std::optional<i64> version = context.connection.guesses().version();
    if (context.db.inTransaction() || !version)
        return std::nullopt;
    std::vector<GuessedGroup> guessed;
    const auto queries = guessQueries(context, request, guessed);
    if (!queries || queries->size() != 1)
        return std::nullopt;

    bool answered = false;
    sql::Hits hits;
    try {
        readOnceUntilCancelled(context, request.hCancel, [&] {
            sqlite::Rows rows = sql::queryGuardedHits(context.db, queries->front());
            const sql::SearchGuard guard = sql::readGuardedHits(rows, queries->front(), hits);
            answered = guard.definitions == *version && guard.nothingDue();
            return Answer{};
        });
    } catch (const sqlite::Error& error) {
        if (error.kind() == sqlite::ErrorKind::Interrupted)
            throw;
        return std::nullopt;
    }
    return answered ? std::optional{idsOf(hits)} : std::nullopt;
}

/// The search in one exchange with the database: it asks whether any item is due, looks up the
/// definitions that the criteria were read with and finds the hits, all at once and in one view.
/// Nothing when it cannot be answered so: when no definitions could be guessed or they proved not to be
/// as guessed, or when an item is due, which must be woken before the search.
std::optional<std::vector<ItemId>> findHitsAtOnce(Context& context, const SearchRequest& request)
{
    // Waking what is due is part of a caller's transaction, which the search then reads in.
    if (context.db.inTransaction())
        return std::nullopt;
    std::vector<GuessedGroup> guessed;
    const auto queries = guessQueries(context, request, guessed);
    if (!queries)
        return std::nullopt;

    bool answered = false;
    sql::Hits hits;
    readUntilCancelled(context, request.hCancel, [&] {
        sqlite::Rows due = sql::queryDueItems(context.db, kernel::localTime());
        std::vector<sqlite::Rows> lookups;
        std::vector<sqlite::Rows> searches;
        lookups.reserve(guessed.size());
        searches.reserve(queries->size());
        std::vector<sqlite::Rows*> all{&due};
        for (const GuessedGroup& group : guessed)
            all.push_back(
                &lookups.emplace_back(sql::queryClassAndAttributes(context.db, group.classId, group.named)));
        for (const sql::Query& query : *queries)
            all.push_back(&searches.emplace_back(sql::queryHits(context.db, query)));
        context.db.runTogether(all);
        if (due.next())
            return Answer{};
        try {
            bool asGuessed = true;
            for (size_t group = 0; group < guessed.size(); ++group) {
                const sql::Definitions found = sql::readClassAndAttributes(lookups[group]);
                context.connection.guesses().learn(guessed[group].classId, guessed[group].named, found, true);
                asGuessed = asGuessed && found == guessed[group].found;
            }
            if (!asGuessed)
                return Answer{};
            for (size_t query = 0; query < queries->size(); ++query)
                sql::readHits(searches[query], (*queries)[query], hits);
        } catch (const sqlite::Error& error) {
            refuseAsFailed(error);
        }
        answered = true;
        return Answer{};
    });
    return answered ? std::optional{idsOf(hits)} : std::nullopt;
}

/// The hits were found without the write lock, so some may be gone by now.
Answer makeResultFolder(Context& context, ClassId resultClass, const std::vector<ItemId>& hits)
{
    existingName(context, sql::Kind::Class, resultClass);
    const sql::Item folder = sql::insertItem(context.db, ItemType::Folder, resultClass, kernel::localTime());
    size_t filed = 0;
    for (const ItemId& hit : hits)
        filed += sql::linkToFolder(context.db, folder.key, hit) ? 1 : 0;
    if (filed == 0) {
        sql::deleteItem(context.db, folder.key);
        return {};
    }
    Answer answer = answerRecord(folder.id);
    answer.aux = static_cast<u16>(std::min<size_t>(filed, kLargestCount));
    return answer;
}

Answer search(Context& context, const SearchRequest& request)
{
    std::optional<std::vector<ItemId>> found = findHitsInOneStatement(context, request);
    if (!found)
        found = findHitsAtOnce(context, request);
    if (!found) {
        wakeDueItems(context);
        found = findHits(context, request);
    }
    std::vector<ItemId> hits = std::move(*found);
    if (hits.empty())
        return {};
    const bool capped = !request.criteria.empty() && hits.size() > kMostHits;
    if (capped)
        hits.resize(kMostHits);

    Answer answer = request.listKind == ListKind::Ids ? answerList(hits) : context.connection.write([&] {
        return makeResultFolder(context, request.resultClass, hits);
    });
    if (capped)
        answer.code = Code::HitsCapped;
    return answer;
}

Answer searchByCreation(Context& context, const Filter& filter, const SearchExpression& expression)
{
    // Nothing is earlier than these, and of two limits the later takes in all that the other does.
    kernel::DateTime day{.year = 0};
    kernel::DateTime time;
    for (const ComplexCriterion& criterion : expression.criteria) {
        const std::string text = textOf(criterion.pszValue);
        if (criterion.usAttrId == kAttrCreationDate)
            day = std::max(day, require(parseDate(text), Code::InvalidValue, "date"));
        else if (criterion.usAttrId == kAttrCreationTime)
            time = std::max(time, require(parseTime(text), Code::InvalidValue, "time"));
        else
            refuse(Code::InvalidRequest, "attribute " + std::to_string(criterion.usAttrId));
    }
    wakeDueItems(context);
    existingName(context, sql::Kind::Class, expression.usClass);
    return answerList(sql::createdBefore(context.db, filter, expression.usClass, day, time));
}

} // namespace

Code OIMSEARCH(Filter filter, ClassId usResultClass, Bytes criteria, Bytes systemCriteria,
               ListKind usListKind, kernel::SemaphoreHandle hCancel, Match usMatch, u16 fOptions,
               NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    SearchRequest request{
        .filter = filter,
        .resultClass = usResultClass,
        .criteria{criteria.begin(), criteria.end()},
        .systemCriteria{systemCriteria.begin(), systemCriteria.end()},
        .listKind = usListKind,
        .hCancel = hCancel,
        .match = usMatch,
    };
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus},
        [request = std::move(request)](Context& context) { return search(context, request); });
}

Code OIMCOMPLEXSEARCH(Filter filter, const SearchExpression& expression, u16 fOptions, NotifyHandle hNotify,
                      u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus},
        [=](Context& context) { return searchByCreation(context, filter, expression); });
}

} // namespace lumaris
