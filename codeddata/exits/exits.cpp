// LM2EFP: the item manager's exits, which follow the rules of LM2EFP.PRO. The rules are read at the first
// call of the process, and again after a failure. A lock guards the reading and the turn of the targets;
// it is not held while the item manager is called back, except while the rules are read.
#include "outside/item-manager/exits.h"

#include "codeddata/exits/rules.h"
#include "codeddata/utility/message_texts.h"
#include "codeddata/utility/text.h"
#include "outside/desktop-common/network_users.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "platform/window/dialog.h"

#include <cstdio>
#include <mutex>

namespace lumaris::coded {
namespace {

constexpr const char* kResourceVariable = "LM2EFP-RESNAME";
constexpr const char* kDefaultResources = "LM2EFPRC";
constexpr u16 kTitleText = 1000;
constexpr u16 kNoMemory = 2;
constexpr u16 kSpecialSourceFailed = 110;
constexpr u16 kLockRestored = 121;
constexpr u16 kLockedValueFailed = 122;
constexpr u16 kUnknownTrigger = 130;
constexpr u16 kNoDescription = 131;
constexpr u16 kRouteFailed = 132;
// In bytes. show cuts each insert to this length before it fills the message.
constexpr size_t kLongestInsert = 64;

enum class Subsystem : u16 { None = 0, System = 1, ItemManager = 2 };

/// What one exit call reports: a message of the resource module, with up to four inserts.
struct Report {
    u16 message = 0;
    Subsystem subsystem = Subsystem::None;
    u16 subsystemCode = 0;
    std::vector<std::string> inserts = {};
};

// Asks the environment at each call, so the variable can name another module for the texts;
// without it the default module is used.
std::string resourceModule()
{
    return kernel::environmentVariable(kResourceVariable).value_or(kDefaultResources);
}

// A text that cannot be loaded comes back empty, and the caller decides what that means: show, for
// one, falls back to a fixed title.
std::string text(u16 id)
{
    std::string loaded;
    return resourceString(resourceModule(), id, loaded) == 0 ? loaded : std::string{};
}

// Builds one line from the number, the text and the subsystem's code. Message 110 with the insert
// Amount and item manager code 5 reads "EFP00110: The value of Amount cannot be read. (OIM00005)".
// When the text itself cannot be loaded, the number becomes 99999 and a built-in English text
// names both the load error and the message that was wanted.
void show(const Report& report, u32 style)
{
    std::vector<std::string> inserts;
    for (const std::string& insert : report.inserts)
        inserts.push_back(insert.substr(0, kLongestInsert));
    std::string loaded;
    const u16 failure = resourceString(resourceModule(), report.message, loaded);
    std::string message =
        failure == 0 ? kernel::fillInserts(loaded, inserts)
                     : kernel::fillInserts("INTERNAL ERROR %1 LOADING MESSAGE %2",
                                           {std::to_string(failure), std::to_string(report.message)});
    // Holds the longest result: "EFP", five digits, a colon, a blank and the closing zero take 11
    // bytes, and a u16 has at most five digits.
    char number[16];
    std::snprintf(number, sizeof(number), "EFP%05u: ", failure == 0 ? report.message : 99999U);
    message.insert(0, number);
    if (report.subsystem != Subsystem::None) {
        message += report.subsystem == Subsystem::System ? " (OS" : " (OIM";
        // A code of 0 is left out, so only the subsystem's name stands in the brackets.
        if (report.subsystemCode != 0) {
            std::snprintf(number, sizeof(number), "%05u", report.subsystemCode);
            message += number;
        }
        message += ")";
    }
    const std::string title = text(kTitleText);
    win::messageBox(
        {.owner = win::kDesktop, .title = title.empty() ? "EFP" : title, .text = message, .style = style});
}

// Shows the report and gives the exit's answer in one step, so an exit can end with return
// refuse(...).
u16 refuse(const Report& report)
{
    show(report, win::box::kOk | win::box::kError);
    return oim::kExitRefuses;
}

// Keeps the code of the failed call but not its name, since the messages have no place for it.
Report fromLookup(u16 message, const LookupFailure& failure, std::vector<std::string> inserts = {})
{
    return {message, Subsystem::ItemManager, toNumber(failure.code), std::move(inserts)};
}

/// The rules of the process, read at the first call that finds none.
class Rules {
public:
    /// Nothing after showing why the file could not be taken.
    std::optional<RuleSet*> get()
    {
        // Held through the reading and through the box that shows a failure, so two threads making
        // the first call do not both read the file. The second waits and then finds the rules.
        const std::lock_guard lock{mutex_};
        // Once taken, the rules are never replaced or dropped. The pointer handed out therefore
        // stays valid after the lock is released, and later edits of the file have no effect in
        // this process.
        if (rules_)
            return &*rules_;
        std::optional<Report> problem;
        // read fills problem whenever it returns nothing, which the dereference below relies on.
        // rules_ stays empty then, so the next call reads the file again.
        rules_ = read(problem);
        if (!rules_) {
            refuse(*problem);
            return std::nullopt;
        }
        return &*rules_;
    }

    /// The rule's next target, which moves on to the one after it.
    RouteTarget takeTarget(WorkflowStart& rule)
    {
        // next is the one part of the rules that changes after the reading, so it is touched only
        // under the lock.
        const std::lock_guard lock{mutex_};
        const RouteTarget target = rule.targets[rule.next];
        // With three targets next runs 0, 1, 2 and back to 0. The list must not be empty, or this
        // divides by zero; the parser keeps that rule by refusing a WFSTART line without a target.
        rule.next = (rule.next + 1) % rule.targets.size();
        return target;
    }

private:
    static std::optional<RuleSet> read(std::optional<Report>& problem)
    {
        const auto path = kernel::searchPath(kernel::kDataPathVariable, kRulesFileName,
                                             kernel::SearchCurrentDirectory::First);
        // When the search finds nothing, the bare name is read instead, so the failure carries a
        // system error and a file name for the message.
        const std::string file = path ? *path : kRulesFileName;
        const auto contents = kernel::readWholeFile(file);
        if (!contents) {
            const bool missing = contents.error() == kernel::Error::NotFound ||
                                 contents.error() == kernel::Error::PathNotFound;
            problem = Report{missing ? u16{kRulesNotFound} : u16{kRulesUnreadable},
                             Subsystem::System,
                             toNumber(contents.error()),
                             {file}};
            return std::nullopt;
        }
        // Lives for this reading only, so a reading after a failure asks the item manager for the
        // definitions anew. Names must match without wildcards.
        Lookups lookups{false};
        RulesProblem found;
        auto rules = parseRules(*contents, lookups, text(kCreationTimeText), text(kCreationDateText), found);
        if (!rules) {
            Report report{found.message,
                          Subsystem::None,
                          0,
                          {file, std::to_string(found.line), found.third, found.fourth}};
            // A failed lookup sets no message of its own, only the failure. The report then says
            // that the rules are unreadable and carries the item manager's code.
            if (found.failure) {
                report.subsystem = Subsystem::ItemManager;
                report.subsystemCode = toNumber(found.failure->code);
                report.message = report.message == 0 ? u16{kRulesUnreadable} : report.message;
            }
            problem = report;
        }
        return rules;
    }

    std::mutex mutex_;
    std::optional<RuleSet> rules_;
};

// Both exits share this one object, which is made at the first call.
Rules& rules()
{
    static Rules shared;
    return shared;
}

/// How many bytes a value of the entry may have.
size_t valueLength(const oim::IndexEntry& entry)
{
    switch (entry.usType) {
    case oim::AttrType::Integer:
    case oim::AttrType::LongInteger:
        // For whole numbers ulMaxLength is the largest value, not a length, so its digits are
        // counted: 32767 gives 5.
        return std::to_string(entry.ulMaxLength).size();
    case oim::AttrType::Date:
        return oim::kDateLength;
    case oim::AttrType::Time:
        return oim::kTimeLength;
    case oim::AttrType::Text:
    case oim::AttrType::Real:
        break;
    }
    // Text and Real arrive here with ulMaxLength as a count of bytes. A type numbered above 8 gets
    // 0, so setValue stores an empty string for it.
    return toNumber(entry.usType) > 8 ? 0 : entry.ulMaxLength;
}

// Cuts the value to what the entry may hold: with a length of 4, "INVOICE" becomes "INVO".
// pszValue must have room for one byte more than valueLength gives, for the closing zero.
void setValue(oim::IndexEntry& entry, std::string_view value)
{
    const size_t length = std::min(value.size(), valueLength(entry));
    std::copy_n(value.data(), length, entry.pszValue);
    entry.pszValue[length] = '\0';
}

// Points into the record, so a change through the result changes the record's entry. Null when the
// record does not carry the attribute, in which case most rules are passed over.
oim::IndexEntry* entryOf(oim::IndexRecord& record, oim::AttrId attribute)
{
    for (oim::IndexEntry& entry : record.entries) {
        if (entry.usAttrId == attribute)
            return &entry;
    }
    return nullptr;
}

bool isBlank(std::string_view value)
{
    return trimmed(value).empty();
}

/// The first user of this machine, or of the node.
std::optional<std::string> networkUser(const std::string& node)
{
    const UserScope scope = node.empty() ? UserScope::Local : UserScope::Network;
    u16 total = 0;
    std::vector<NetworkUser> users(1);
    // The first call has room for one user, which is enough when there is only one. If it answers
    // MoreData with a total of 5, the list grows to 5 and is asked for again.
    if (KwlListUsers(scope, users.data(), static_cast<u16>(users.size()), &total) == KwlCode::MoreData) {
        users.resize(total);
        KwlListUsers(scope, users.data(), static_cast<u16>(users.size()), &total);
    }
    // The number of users can change between the two calls. The smaller of total and the room
    // given keeps the loop off entries that were not filled, and a total of 0 ends in no user.
    users.resize(std::min<size_t>(total, users.size()));
    for (const NetworkUser& user : users) {
        // Only the listed name is put in upper case here; the node must already be, as the rules
        // parser leaves it.
        if (node.empty() || upperText(user.szNode) == node)
            return std::string{user.szUserId};
    }
    return std::nullopt;
}

// Applies the four kinds of rule in a fixed order, and each sees what the earlier ones wrote: user
// names, values for blank fields, copies, locks. A copy can therefore take a value that a FIELDSET
// just filled in, and a lock has the last word over all of them. A report stops the work at once,
// and the save is refused.
std::optional<Report> applyRules(const ItemId& item, oim::IndexRecord& record, const RuleSet& set)
{
    for (const SetLanId& rule : set.lanIds) {
        oim::IndexEntry* entry = rule.classId == record.usClass ? entryOf(record, rule.attrId) : nullptr;
        if (!entry)
            continue;
        // When no user is found, the entry keeps its value.
        if (const auto user = networkUser(rule.node))
            setValue(*entry, *user);
    }
    for (const FieldSet& rule : set.fieldSets) {
        oim::IndexEntry* entry = rule.classId == record.usClass ? entryOf(record, rule.attrId) : nullptr;
        // Fills blank entries only, so a value that the user typed stays.
        if (entry && isBlank(entry->pszValue))
            setValue(*entry, rule.value);
    }
    for (const FieldCopy& rule : set.fieldCopies) {
        oim::IndexEntry* target = rule.classId == record.usClass ? entryOf(record, rule.targetId) : nullptr;
        if (!target)
            continue;
        // Stays empty when the record lacks the source, and the target is then emptied. Unlike a
        // FIELDSET, a copy also replaces a target that has a value.
        std::string value;
        // The creation time and date are read from the stored item, not from the record being
        // saved.
        if (rule.special) {
            if (const auto failed = itemAttributeValue(item, rule.sourceId, value))
                return fromLookup(kSpecialSourceFailed, *failed, {rule.sourceName});
        } else if (const oim::IndexEntry* source = entryOf(record, rule.sourceId)) {
            value = source->pszValue;
        }
        setValue(*target, value);
    }
    // Locks hold only while the item stays in its class. A save that moves it to another class
    // ends here and is accepted.
    if (record.usClass != record.usPreviousClass)
        return std::nullopt;
    for (const FieldLock& rule : set.fieldLocks) {
        oim::IndexEntry* entry = rule.classId == record.usClass ? entryOf(record, rule.attrId) : nullptr;
        if (!entry)
            continue;
        std::string stored;
        if (const auto failed = itemAttributeValue(item, rule.attrId, stored))
            return fromLookup(kLockedValueFailed, *failed);
        // A blank stored value locks nothing, so the field can be filled once. After "A1" is
        // stored, entering "B2" shows the box and puts "A1" back, and the save still goes on.
        if (!isBlank(stored) && stored != entry->pszValue) {
            show({kLockRestored, Subsystem::None, 0, {rule.attrName, rule.className}},
                 win::box::kOk | win::box::kInformation);
            setValue(*entry, stored);
        }
    }
    return std::nullopt;
}

/// The first rule of the workbasket that the item meets.
std::optional<Report> findRule(RuleSet& set, const ItemId& item, oim::ClassId itemClass,
                               const ItemId& workbasket, WorkflowStart*& found)
{
    // Null with no report means that no rule applies, which the caller accepts; a report means
    // that the question could not be answered.
    found = nullptr;
    Lookups lookups{false};
    for (WorkflowStart& rule : set.workflowStarts) {
        // A rule whose class is 0 takes items of any class.
        if (rule.workbasket != workbasket || (rule.classId != 0 && rule.classId != itemClass))
            continue;
        bool inClass = false;
        u16 flags = 0;
        if (rule.attrId != 0) {
            if (const auto failed = lookups.attributeInClass(itemClass, rule.attrId, inClass, flags))
                return fromLookup(kNoDescription, *failed);
        }
        // A rule without an attribute skips this test and matches on workbasket and class alone.
        if (inClass) {
            std::string value;
            if (const auto failed = itemAttributeValue(item, rule.attrId, value))
                return fromLookup(kNoDescription, *failed);
            // Without a pattern the value is compared with the empty string, so the rule then
            // takes only items whose attribute is empty.
            if (compareText(value, rule.pattern.value_or(""), kIgnoreCase | kWildcards) != 0)
                continue;
        }
        found = &rule;
        return std::nullopt;
    }
    return std::nullopt;
}

// Gives the workbasket to route to. A workbasket target is copied without a call. For a workflow,
// the item is started in it and the item manager is asked for the next workbasket.
std::optional<Report> route(const ItemId& item, const RouteTarget& target, ItemId& routeTo)
{
    if (!target.isWorkflow) {
        routeTo = target.workbasket;
        return std::nullopt;
    }
    const auto failed = [&](Code code) {
        return Report{kRouteFailed, Subsystem::ItemManager, toNumber(code), {target.name}};
    };
    oim::Reply reply;
    if (const Code code = reply.call(OIMGETITEMINFO, item); code != Code::Ok)
        return failed(code);
    // The workflow that the item is already in is completed first, before the new one is started.
    if (reply.as<oim::ItemInfo>()->usWorkflowState == oim::WorkflowState::InWorkflow) {
        if (const Code code = reply.call(OIMCOMPLETEWORKFLOW, item); code != Code::Ok)
            return failed(code);
    }
    if (const Code code = reply.call(OIMSTARTWORKFLOW, item, target.workflow); code != Code::Ok)
        return failed(code);
    if (const Code code = reply.call(OIMNEXTWORKBASKETINWORKFLOW, item); code != Code::Ok)
        return failed(code);
    // When no next workbasket is reported, routeTo keeps the value it came with.
    if (reply.aux() != 0 && !reply.id().empty())
        routeTo = reply.id();
    return std::nullopt;
}

} // namespace

extern "C" u16 SAVERECORDUSEREXIT(const ItemId& idItem, oim::IndexRecord record)
{
    try {
        const auto set = rules().get();
        // get has already shown its box, so the exit refuses without a second one.
        if (!set)
            return oim::kExitRefuses;
        if (const auto problem = applyRules(idItem, record, **set))
            return refuse(*problem);
        return oim::kExitAccepts;
    } catch (const std::bad_alloc&) {
        return refuse({kNoMemory});
    }
}

extern "C" u16 OVERLOADTRIGGERUSEREXIT(const ItemId& idItem, oim::TriggerKind usKind,
                                       const ItemId& /*idFired*/, const ItemId& idTrigger, ItemId& idRouteTo)
{
    try {
        const auto set = rules().get();
        // Placeholder
        if (!set)
            return oim::kExitRefuses;
        if (usKind == oim::TriggerKind::None)
            return oim::kExitAccepts;
        if (usKind != oim::TriggerKind::WorkbasketFull)
            return refuse({kUnknownTrigger, Subsystem::None, 0, {std::to_string(toNumber(usKind))}});
        oim::Reply info;
        if (const Code code = info.call(OIMGETITEMINFO, idItem); code != Code::Ok)
            return refuse({kNoDescription, Subsystem::ItemManager, toNumber(code)});
        WorkflowStart* rule = nullptr;
        if (const auto problem = findRule(**set, idItem, info.as<oim::ItemInfo>()->usClass, idTrigger, rule))
            return refuse(*problem);
        // An item that no rule takes is accepted, and idRouteTo is left as it came.
        if (!rule)
            return oim::kExitAccepts;
        // The turn is taken before the routing starts, so the next item gets the next target even
        // if this routing fails.
        if (const auto problem = route(idItem, rules().takeTarget(*rule), idRouteTo))
            return refuse(*problem);
        return oim::kExitAccepts;
    } catch (const std::bad_alloc&) {
        return refuse({kNoMemory});
    }
}

} // namespace lumaris::coded
