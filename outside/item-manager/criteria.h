// Builds the packed criteria of OIMSEARCH. Words are little-endian and texts end with a NUL:
//
//     criteria         number of groups; each: class, number of criteria; each: attribute, value
//     system criteria  number of criteria; each: attribute, operator, value
//
// An item is a hit when it meets all criteria of any group, and all system criteria.
//
//     oim::Criteria criteria;
//     criteria.addClass(invoice).add(number, "47%");
//
// Header only. A builder belongs to one thread.
#pragma once

#include "outside/item-manager/records.h"
#include "platform/kernel/bytes.h"

namespace lumaris::oim {

class Criteria {
public:
    Criteria() { packed_.writeU16(0); }

    /// Begins a group. Without criteria it is the whole class.
    Criteria& addClass(ClassId classId)
    {
        packed_.patchU16(0, ++groupCount_);
        packed_.writeU16(classId);
        criteriaCountAt_ = packed_.size();
        criteriaCount_ = 0;
        packed_.writeU16(0);
        return *this;
    }

    /// Adds to the last group. The value is in the item manager's form; an empty one asks for the
    /// items that have no value.
    Criteria& add(AttrId attribute, std::string_view value)
    {
        packed_.patchU16(criteriaCountAt_, ++criteriaCount_);
        packed_.writeU16(attribute);
        packed_.writeTerminatedText(value);
        return *this;
    }

    /// Valid until the builder changes or ends.
    Bytes bytes() const { return packed_.bytes(); }

private:
    ByteWriter packed_;
    u16 groupCount_ = 0;
    u16 criteriaCount_ = 0;
    size_t criteriaCountAt_ = 0;
};

/// The one operator of the system criteria.
inline constexpr u16 kOperatorEquals = 1;

/// The system criteria that find the items which a user has checked out.
inline std::vector<u8> checkedOutTo(std::string_view userNumber)
{
    ByteWriter packed;
    packed.writeU16(1);
    packed.writeU16(kAttrHolder);
    packed.writeU16(kOperatorEquals);
    packed.writeTerminatedText(userNumber);
    return packed.take();
}

} // namespace lumaris::oim
