// Finding the item manager's definitions by name, for the exits and for the import (target
// lumaris-name-lookups). A Lookups keeps what it has asked for, so it serves one import or one reading of
// the rules; use it on one thread.
#pragma once

#include "base/status.h"
#include "outside/item-manager/records.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumaris::coded {

/// A failed call of the item manager, with the name under which it is reported.
struct LookupFailure {
    Code code = Code::Ok;
    const char* call = nullptr;
};

class Lookups {
public:
    explicit Lookups(bool wildcards) : wildcards_(wildcards) {}

    /// Each answers 0 for a name that is not there, and `name` becomes the canonical one.
    std::optional<LookupFailure> classNamed(std::string& name, oim::ClassId& id);
    std::optional<LookupFailure> attributeNamed(std::string& name, oim::AttrId& id);
    std::optional<LookupFailure> workbasketNamed(std::string& name, ItemId& id);
    std::optional<LookupFailure> workflowNamed(std::string& name, oim::WorkflowId& id);

    /// Whether the class has the attribute, and the flags word of its pair.
    std::optional<LookupFailure> attributeInClass(oim::ClassId classId, oim::AttrId attrId, bool& found,
                                                  u16& flags);

private:
    struct Named {
        std::string name;
        u16 number = 0;
        ItemId id;
    };

    template <typename Id, typename Enumerate, typename Describe>
    std::optional<LookupFailure> load(std::vector<Named>& list, bool& loaded, Enumerate enumerate,
                                      const char* enumerateName, Describe describe, const char* describeName);
    const Named* find(const std::vector<Named>& list, const std::string& name) const;

    bool wildcards_;
    bool classesLoaded_ = false;
    bool attributesLoaded_ = false;
    bool workbasketsLoaded_ = false;
    bool workflowsLoaded_ = false;
    std::vector<Named> classes_;
    std::vector<Named> attributes_;
    std::vector<Named> workbaskets_;
    std::vector<Named> workflows_;
    std::map<oim::ClassId, std::vector<oim::ClassAttr>> classAttributes_;
};

/// The stored value of an item's attribute; empty when it has none.
std::optional<LookupFailure> itemAttributeValue(const ItemId& item, oim::AttrId attrId, std::string& value);

} // namespace lumaris::coded
