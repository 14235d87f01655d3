/*
 * Turns the text of the rules file into a RuleSet, line by line. parseRules cuts a line into a
 * command and its fields, and the Reader method for that command checks the names through Lookups
 * and appends one finished rule. The first refused line ends the parsing without a result; the
 * RulesProblem then holds the line number and either a message with its inserts or the failed
 * call. Rules keep the ids that were found, so applying them needs no search by name.
 */
#include "codeddata/exits/rules.h"

#include "codeddata/utility/text.h"
#include "platform/kernel/text.h"

namespace lumaris::coded {
namespace {

/// The fields of a line after its command word. Nothing when a quote is not closed.
struct Fields {
    std::vector<std::optional<std::string>> items; ///< an empty field is nothing
    bool textAfterQuote = false;
};

// Splits at commas, except inside single or double quotes, and trims unquoted fields. The text
// Invoice, 'a, b', , X gives "Invoice", "a, b", nothing and "X".
Fields splitFields(std::string_view text)
{
    Fields fields;
    size_t at = 0;
    // The end itself is still a place where a field can start, which gives the empty field after a
    // last comma. Setting at to size + 1 ends the loop.
    while (at <= text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::string field;
        if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
            const char quote = text[at];
            const size_t end = text.find(quote, at + 1);
            field = std::string{
                text.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1)};
            // A quote that is not closed takes the rest of the line as its field.
            at = end == std::string_view::npos ? text.size() : end + 1;
            const size_t comma = text.find(',', at);
            if (!trimmed(
                     text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at))
                     .empty())
                fields.textAfterQuote = true;
            at = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
            // A quoted field is kept even when it is empty, so '' is a given value and not a
            // missing one.
            fields.items.emplace_back(field);
            continue;
        }
        const size_t comma = text.find(',', at);
        field = std::string{
            trimmed(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at))};
        fields.items.push_back(field.empty() ? std::nullopt : std::optional{field});
        at = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    }
    // Empty fields at the end are dropped, so trailing commas do not count as too many fields.
    while (!fields.items.empty() && !fields.items.back())
        fields.items.pop_back();
    return fields;
}

// Checks the fields of one line at a time. Each rule method adds its rule to the set only after
// the last check and then returns true; on false it has added nothing, and problem_ says why.
class Reader {
public:
    Reader(Lookups& lookups, RulesProblem& problem) : lookups_(lookups), problem_(problem) {}

    // The result is always false, so a check can be written as condition || fail(...).
    bool fail(u16 message, std::string third = {}, std::string fourth = {})
    {
        problem_.message = message;
        problem_.third = std::move(third);
        problem_.fourth = std::move(fourth);
        return false;
    }

    // True means that the call worked, not that the name was found; the id shows that.
    bool check(const std::optional<LookupFailure>& failure)
    {
        if (failure)
            problem_.failure = failure;
        return !failure;
    }

    // Cuts names to the longest one the item manager takes. Values, patterns and nodes are read
    // from items directly, as this limit is not theirs.
    std::optional<std::string> field(const Fields& fields, size_t index) const
    {
        if (index >= fields.items.size() || !fields.items[index])
            return std::nullopt;
        return fields.items[index]->substr(0, oim::kLongestName);
    }

    bool className(const Fields& fields, size_t index, oim::ClassId& id, std::string& name)
    {
        const auto given = field(fields, index);
        if (!given)
            return fail(kClassMissing);
        name = *given;
        if (!check(lookups_.classNamed(name, id)))
            return false;
        return id != 0 || fail(kClassUnknown, name);
    }

    /// An attribute of the class; `unknown` is the message when it is not.
    bool attributeOf(oim::ClassId classId, const std::string& className, std::string& name, oim::AttrId& id,
                     u16 unknown)
    {
        if (!check(lookups_.attributeNamed(name, id)))
            return false;
        bool found = false;
        u16 flags = 0;
        // An unknown attribute has id 0 and is not looked for in the class; it ends in the same
        // message as one that the class lacks.
        if (id != 0 && !check(lookups_.attributeInClass(classId, id, found, flags)))
            return false;
        return found || fail(unknown, name, className);
    }

    bool attribute(const Fields& fields, size_t index, oim::ClassId classId, const std::string& className,
                   oim::AttrId& id, std::string& name)
    {
        const auto given = field(fields, index);
        if (!given)
            return fail(kAttributeMissing);
        name = *given;
        return attributeOf(classId, className, name, id, kAttributeUnknown);
    }

    bool noMoreThan(const Fields& fields, size_t count)
    {
        return (fields.items.size() <= count && !fields.textAfterQuote) || fail(kTextAfterFields);
    }

    bool fieldSet(const Fields& fields, RuleSet& rules)
    {
        FieldSet rule{};
        if (!className(fields, 0, rule.classId, rule.className) ||
            !attribute(fields, 1, rule.classId, rule.className, rule.attrId, rule.attrName))
            return false;
        if (fields.items.size() < 3 || !fields.items[2])
            return fail(kValueMissing);
        // Taken whole here; setValue cuts it to the entry's length when the rule is applied.
        rule.value = *fields.items[2];
        if (!noMoreThan(fields, 3))
            return false;
        rules.fieldSets.push_back(std::move(rule));
        return true;
    }

    bool fieldCopy(const Fields& fields, RuleSet& rules, const std::string& timeWord,
                   const std::string& dateWord)
    {
        FieldCopy rule{};
        if (!className(fields, 0, rule.classId, rule.className))
            return false;
        const auto source = field(fields, 1);
        if (!source)
            return fail(kSourceMissing);
        rule.sourceName = *source;
        // The two words are tested first, in any case of letters, so they win over an attribute of
        // the same name.
        if (compareText(*source, timeWord, kIgnoreCase) == 0 ||
            compareText(*source, dateWord, kIgnoreCase) == 0) {
            rule.special = true;
            rule.sourceId = compareText(*source, timeWord, kIgnoreCase) == 0 ? oim::kAttrCreationTime
                                                                             : oim::kAttrCreationDate;
        } else if (!attributeOf(rule.classId, rule.className, rule.sourceName, rule.sourceId,
                                kSourceUnknown)) {
            return false;
        }
        const auto target = field(fields, 2);
        if (!target)
            return fail(kTargetMissing);
        rule.targetName = *target;
        if (!attributeOf(rule.classId, rule.className, rule.targetName, rule.targetId, kTargetUnknown) ||
            !noMoreThan(fields, 3))
            return false;
        rules.fieldCopies.push_back(std::move(rule));
        return true;
    }

    bool fieldLock(const Fields& fields, RuleSet& rules)
    {
        FieldLock rule{};
        if (!className(fields, 0, rule.classId, rule.className) ||
            !attribute(fields, 1, rule.classId, rule.className, rule.attrId, rule.attrName) ||
            !noMoreThan(fields, 2))
            return false;
        rules.fieldLocks.push_back(std::move(rule));
        return true;
    }

    bool lanId(const Fields& fields, RuleSet& rules)
    {
        SetLanId rule{};
        if (!className(fields, 0, rule.classId, rule.className) ||
            !attribute(fields, 1, rule.classId, rule.className, rule.attrId, rule.attrName) ||
            !noMoreThan(fields, 3))
            return false;
        // The node is optional, and without it the rule means the users of this machine. It is
        // stored in upper case because networkUser compares it with upper-case names.
        if (fields.items.size() > 2 && fields.items[2])
            rule.node = upperText(fields.items[2]->substr(0, kLongestNode));
        rules.lanIds.push_back(std::move(rule));
        return true;
    }

    // The fields are workbasket, class, attribute, pattern and then one or more targets. Class,
    // attribute and pattern may be empty but keep their commas: "WFSTART Inbox,,,,Approval" sends
    // items of any class in Inbox to Approval.
    bool workflowStart(const Fields& fields, RuleSet& rules)
    {
        WorkflowStart rule{};
        const auto workbasket = field(fields, 0);
        if (!workbasket)
            return fail(kWorkbasketMissing);
        rule.workbasketName = *workbasket;
        if (!check(lookups_.workbasketNamed(rule.workbasketName, rule.workbasket)))
            return false;
        if (rule.workbasket.empty())
            return fail(kWorkbasketUnknown, rule.workbasketName);
        if (const auto className = field(fields, 1)) {
            rule.className = *className;
            if (!check(lookups_.classNamed(rule.className, rule.classId)))
                return false;
            if (rule.classId == 0)
                return fail(kClassUnknown, rule.className);
        }
        if (const auto attribute = field(fields, 2)) {
            rule.attrName = *attribute;
            // Without a class the attribute belongs to none; class 0 is no question for the item manager.
            if (rule.classId == 0)
                return fail(kAttributeUnknown, rule.attrName, rule.className);
            if (!attributeOf(rule.classId, rule.className, rule.attrName, rule.attrId, kAttributeUnknown))
                return false;
        }
        if (fields.items.size() > 3 && fields.items[3])
            rule.pattern = *fields.items[3];
        for (size_t at = 4; at < fields.items.size(); ++at) {
            const auto name = field(fields, at);
            // An empty field between targets is passed over.
            if (!name)
                continue;
            RouteTarget target{false, 0, {}, *name};
            // Workflows are searched first, so a name that both a workflow and a workbasket have
            // means the workflow.
            if (!check(lookups_.workflowNamed(target.name, target.workflow)))
                return false;
            target.isWorkflow = target.workflow != 0;
            if (!target.isWorkflow && !check(lookups_.workbasketNamed(target.name, target.workbasket)))
                return false;
            if (!target.isWorkflow && target.workbasket.empty())
                return fail(kRouteTargetUnknown, target.name);
            rule.targets.push_back(std::move(target));
        }
        // takeTarget divides by the number of targets, so a rule without one must not get into the
        // set.
        if (rule.targets.empty())
            return fail(kNoTarget);
        rules.workflowStarts.push_back(std::move(rule));
        return true;
    }

private:
    Lookups& lookups_;
    RulesProblem& problem_;
};

} // namespace

std::optional<RuleSet> parseRules(std::string_view text, Lookups& lookups,
                                  const std::string& creationTimeWord, const std::string& creationDateWord,
                                  RulesProblem& problem)
{
    RuleSet rules;
    Reader reader{lookups, problem};
    size_t number = 0;
    for (std::string_view line : splitText(text, '\n')) {
        // Counts comments and blank lines too, so the number in a message is the line in the file.
        ++number;
        problem.line = number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // What lies beyond the longest line is dropped without a message.
        line = line.substr(0, kLongestRuleLine);
        // Tested before trimming, so only a star in the first column makes a comment; after a
        // blank it is read as a command.
        if (line.starts_with('*'))
            continue;
        line = trimmed(line);
        if (line.empty())
            continue;
        const size_t blank = line.find_first_of(" \t");
        const std::string command = upperText(line.substr(0, blank));
        // A command that stands alone has no fields, and its method then reports the first one
        // missing.
        const Fields fields =
            splitFields(blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1));
        bool taken = false;
        if (command == "FIELDSET")
            taken = reader.fieldSet(fields, rules);
        else if (command == "FIELDCOPY")
            taken = reader.fieldCopy(fields, rules, creationTimeWord, creationDateWord);
        else if (command == "FIELDLOCK")
            taken = reader.fieldLock(fields, rules);
        else if (command == "SETLANID")
            taken = reader.lanId(fields, rules);
        else if (command == "WFSTART")
            taken = reader.workflowStart(fields, rules);
        else
            taken = reader.fail(kUnknownCommand, command);
        if (!taken)
            return std::nullopt;
    }
    return rules;
}

} // namespace lumaris::coded
