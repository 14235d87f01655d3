/*
 * Keeps the verifiers of users and the desktop profile, whose texts are found by section and key,
 * with one statement for each call. User ids and profile texts are converted for storage on the
 * way in, and profile texts back on the way out. No transaction is begun here, so a caller whose
 * changes must hold together brings its own.
 */
#include "outside/item-manager/sql/columns.h"

namespace lumaris::oim::sql {
namespace {

std::vector<std::string> fromAll(std::vector<std::string> texts)
{
    for (std::string& text : texts)
        text = fromStored(text);
    return texts;
}

} // namespace

std::optional<std::string> identityVerifier(Database& db, std::string_view userId)
{
    return db.value<std::string>("SELECT verifier FROM identities WHERE user_id = ?", toStored(userId));
}

void storeIdentity(Database& db, std::string_view userId, std::string_view verifier)
{
    // The verifier is bound as it is, without the conversion that the user id gets, and
    // identityVerifier() reads it back likewise.
    db.run("INSERT INTO identities VALUES (?, ?) ON CONFLICT (user_id) DO UPDATE SET verifier = "
           "excluded.verifier",
           toStored(userId), verifier);
}

std::optional<std::string> profileValue(Database& db, std::string_view section, std::string_view key)
{
    return fromOptional(db.value<std::string>("SELECT value FROM profile WHERE section = ? AND name = ?",
                                              toStored(section), toStored(key)));
}

void storeProfileValue(Database& db, std::string_view section, std::string_view key, std::string_view value)
{
    db.run("INSERT INTO profile VALUES (?, ?, ?) ON CONFLICT (section, name) DO UPDATE SET value = "
           "excluded.value",
           toStored(section), toStored(key), toStored(value));
}

void deleteProfileValue(Database& db, std::string_view section, std::string_view key)
{
    db.run("DELETE FROM profile WHERE section = ? AND name = ?", toStored(section), toStored(key));
}

void deleteProfileSection(Database& db, std::string_view section)
{
    db.run("DELETE FROM profile WHERE section = ?", toStored(section));
}

std::vector<std::string> profileSections(Database& db)
{
    // A section has no row of its own, so it disappears with its last value. The order is that of
    // the stored texts.
    return fromAll(db.column<std::string>("SELECT DISTINCT section FROM profile ORDER BY section"));
}

std::vector<std::string> profileKeys(Database& db, std::string_view section)
{
    return fromAll(db.column<std::string>("SELECT name FROM profile WHERE section = ? ORDER BY name",
                                          toStored(section)));
}

} // namespace lumaris::oim::sql
