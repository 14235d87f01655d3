// The rules of LM2EFP.PRO, which the item manager's exits follow, and how they are read.
//
//     * a comment
//     FIELDSET   class, attribute, value         a value for an attribute that is blank
//     FIELDCOPY  class, source, target           the source's value, or the item's creation time or date
//     FIELDLOCK  class, attribute                the stored value cannot be changed
//     SETLANID   class, attribute, [node]        the network user id, of the first user at that node
//     WFSTART    workbasket, [class], [attribute], [pattern], target...
//                                                a full workbasket sends its items on to the targets in turn
//
// A field may be quoted with ' or ". Every name is looked up when the file is read.
#pragma once

#include "codeddata/exits/lookups.h"

#include <optional>
#include <string>
#include <vector>

namespace lumaris::coded {

inline constexpr const char* kRulesFileName = "LM2EFP.PRO";
inline constexpr size_t kLongestRuleLine = 1024;
inline constexpr size_t kLongestNode = 17;

/// The words that name the special sources of FIELDCOPY are these texts of the resource module.
inline constexpr u16 kCreationTimeText = 1001;
inline constexpr u16 kCreationDateText = 1002;

struct FieldSet {
    oim::ClassId classId;
    std::string className;
    oim::AttrId attrId;
    std::string attrName;
    std::string value;
};

struct FieldCopy {
    oim::ClassId classId;
    std::string className;
    bool special; ///< the source is the item's creation time or date
    oim::AttrId sourceId;
    std::string sourceName;
    oim::AttrId targetId;
    std::string targetName;
};

struct FieldLock {
    oim::ClassId classId;
    std::string className;
    oim::AttrId attrId;
    std::string attrName;
};

struct SetLanId {
    oim::ClassId classId;
    std::string className;
    oim::AttrId attrId;
    std::string attrName;
    std::string node; ///< upper case; empty for this machine's users
};

struct RouteTarget {
    bool isWorkflow;
    oim::WorkflowId workflow;
    ItemId workbasket;
    std::string name;
};

struct WorkflowStart {
    ItemId workbasket;
    std::string workbasketName;
    oim::ClassId classId; ///< 0 for any
    std::string className;
    oim::AttrId attrId; ///< 0 for none
    std::string attrName;
    std::optional<std::string> pattern;
    std::vector<RouteTarget> targets;
    size_t next = 0; ///< the target that the next item gets
};

struct RuleSet {
    std::vector<FieldSet> fieldSets;
    std::vector<FieldCopy> fieldCopies;
    std::vector<FieldLock> fieldLocks;
    std::vector<SetLanId> lanIds;
    std::vector<WorkflowStart> workflowStarts;
};

/// Why the file was not taken: a message of the resource module, with inserts 3 and 4 (1 and 2 are the
/// file and the line), or the failed call of the item manager.
struct RulesProblem {
    u16 message = 0;
    size_t line = 0;
    std::string third = {};
    std::string fourth = {};
    std::optional<LookupFailure> failure = {};
};

enum RuleMessage : u16 {
    kRulesNotFound = 10,
    kRulesUnreadable = 11,
    kUnknownCommand = 12,
    kTextAfterFields = 13,
    kClassMissing = 14,
    kClassUnknown = 15,
    kAttributeMissing = 16,
    kAttributeUnknown = 17,
    kValueMissing = 18,
    kSourceMissing = 19,
    kSourceUnknown = 20,
    kTargetMissing = 21,
    kTargetUnknown = 22,
    kWorkbasketMissing = 23,
    kWorkbasketUnknown = 24,
    kNoTarget = 25,
    kRouteTargetUnknown = 26,
};

/// `specialWords` are the texts 1001 and 1002. Nothing after a problem: no rule of the file counts then.
std::optional<RuleSet> parseRules(std::string_view text, Lookups& lookups,
                                  const std::string& creationTimeWord, const std::string& creationDateWord,
                                  RulesProblem& problem);

} // namespace lumaris::coded
