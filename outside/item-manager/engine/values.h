// The forms of index values. Any thread may call.
#pragma once

#include "outside/item-manager/sql/sql.h"

namespace lumaris::oim {

/// The year, month and day of MM/DD/YYYY.
std::optional<kernel::DateTime> parseDate(std::string_view text);
/// The hour, minute and second of HH:MM:SS.
std::optional<kernel::DateTime> parseTime(std::string_view text);
bool isRealMoment(const kernel::DateTime& time);
std::string dateText(const kernel::DateTime& time);
std::string timeText(const kernel::DateTime& time);
/// For people, and the same in every country: YYYY-MM-DD HH:MM:SS.
std::string momentText(const kernel::DateTime& time);

/// Whether every byte belongs to a character, so that the text survives being stored as Unicode.
bool isWholeText(std::string_view text);

/// The two system attributes that are stored like any other.
std::optional<sql::Attribute> objectAttribute(AttrId id);

/// Refuses a text that is not of the attribute's type. Its length is not looked at.
sql::Value parseValue(const sql::Attribute& attribute, std::string_view text);

/// The same for a value that is to be stored, which must fit. An empty text is no value.
std::optional<sql::Value> storableValue(const sql::Attribute& attribute, std::string_view text);

/// Refuses an attribute that an item of the class cannot be given.
sql::Attribute writableAttribute(sql::Database& db, ClassId classId, AttrId id);

} // namespace lumaris::oim
