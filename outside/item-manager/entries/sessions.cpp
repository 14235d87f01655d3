// Databases, logons and transactions.
#include "outside/desktop-common/profile_names.h"
#include "outside/item-manager/engine/rules.h"
#include "outside/item-manager/password.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/code_page.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "platform/kernel/machine.h"
#include "platform/kernel/scope.h"
#include "platform/kernel/text.h"

namespace lumaris {

using namespace oim;

namespace {

// The suffix that fileForNewDatabase appends, so ORDERS becomes ORDERS.DB in the chosen directory.
constexpr const char* kDatabaseSuffix = ".DB";

/// Held by whoever changes which database the process is logged on to.
std::unique_lock<std::mutex> lockLogon()
{
    // The mutex is made on the first call and shared by all later ones. It is not recursive, so a
    // function that holds the lock must not call another that takes it. Callers keep the result in
    // a named local, because an unnamed one would release the mutex at once.
    static kernel::Immortal<std::mutex> mutex;
    return std::unique_lock{*mutex};
}

// Callers use the value of a result right after this check, so they rely on refuse not returning.
void requireSuccess(kernel::Error error, std::string_view subject)
{
    if (kernel::failed(error))
        refuse(Code::DatabaseFailed, std::string{subject} + ": " + std::string{kernel::describe(error)});
}

/// The name becomes a file's, so it must not be able to lead anywhere else.
std::string fileForNewDatabase(const std::string& name, std::string directory)
{
    // Only capitals, digits, underscore and hyphen pass: SALES_01 is accepted, while "..\X", "A.B"
    // and "sales" are refused. Because lower case is refused too, the entry points that make or
    // join a database convert the name first.
    if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") != std::string::npos)
        refuse(Code::InvalidValue, "database name " + name);
    // A bare drive such as "C:" would otherwise mean the drive's current directory. The backslash
    // makes it the root, "C:\".
    if (directory.ends_with(':'))
        directory += '\\';
    // The result goes into the settings, so it has to be a full path that still holds when the
    // current directory has changed.
    const auto file = kernel::fullPath(kernel::joinPath(directory, name + kDatabaseSuffix));
    requireSuccess(file.error(), directory);
    return *file;
}

// Gives the form of the path by which presences, connections and sessions know a database. The
// settings keep the other form.
std::string hostPathOf(const std::string& file)
{
    const auto hostPath = kernel::hostPath(file);
    requireSuccess(hostPath.error(), file);
    return *hostPath;
}

// A name counts only if the settings record it. Without a server the recorded file must also be
// there, so a record whose file has vanished gives nothing and the name can be created again. With
// a server the record alone is enough, as there is no local file to look for.
std::optional<std::string> existingFile(const std::string& database)
{
    const auto file = databaseFile(database);
    return file && (sql::isOnServer() || kernel::pathExists(*file)) ? file : std::nullopt;
}

/// The process's own session if it is on this database, else one that has not logged on yet.
std::shared_ptr<Session> sessionOn(const std::string& database)
{
    std::string hostPath = hostPathOf(require(existingFile(database), Code::NoSuchDatabase));
    const auto current = Session::current();
    // Paths are compared, not names, so two recorded names for one file lead to the same session.
    // A new session is not made current here; logOn does that once the logon has succeeded.
    return current && current->hostPath() == hostPath ? current
                                                      : std::make_shared<Session>(std::move(hostPath));
}

void enter(Presence& presence, bool exclusive)
{
    if (!presence.enter(exclusive))
        refuse(Code::LogonConflict);
}

/// A workstation that joined an office keeps passwords of its own for the system identities, so the
/// database knows them under its name: no machine learns another's, and none can change another's.
std::string identityKey(std::string_view userId)
{
    // User "admin" gives the key ADMIN, or ADMIN@PC7 when the settings hold the machine name PC7.
    // Storing and looking up both come through here, so the case in which the id was typed does
    // not matter.
    const std::string key = kernel::CodePage::current().upper(userId);
    const std::string machine = identitiesOfMachine();
    return machine.empty() ? key : key + "@" + machine;
}

// Only the verifier goes into the database, not the password. An empty verifier means that hashing
// failed, and it must not be stored as if it were one.
void storeIdentity(sql::Database& db, const Identity& identity)
{
    const std::string verifier = makeVerifier(identity.password, HashCost::SystemIdentity);
    if (verifier.empty())
        refuse(Code::DatabaseFailed, "no password verifier could be made");
    sql::storeIdentity(db, identityKey(identity.userId), verifier);
}

Answer createDatabase(const std::string& name, const std::string& directory)
{
    const auto lock = lockLogon();
    const std::string file = fileForNewDatabase(name, directory);
    if (existingFile(name))
        refuse(Code::DatabaseExists);
    const std::string hostPath = hostPathOf(file);
    if (!sql::fitsOnServer(hostPath))
        refuse(Code::InvalidValue, "database name " + name + " is longer than the database server keeps");
    // Kept in a local for the whole creation, including the undo in the catch block.
    const auto presence = Presence::open(hostPath);
    // On a server the presence counts only in a database that exists already, which the claim finds.
    if (!presence->enter(true) && !sql::isOnServer())
        refuse(Code::LogonConflict);
    // existingFile has only ruled out a database on record. This catches one that exists without a
    // record: on a server the claim fails, locally the file is there.
    if (sql::isOnServer() ? !sql::claimOnServer(hostPath) : kernel::pathExists(file)) {
        // Left by a creation that was cut short, or made by another machine of the office, maybe at this
        // very moment: it must not be made again over what it holds, nor taken away by this creation's
        // undo. Once it is on record, it can be deleted.
        requireSuccess(setDatabaseFile(name, file), "settings");
        refuse(Code::DatabaseExists);
    }

    try {
        // Connection and transaction are declared inside the try block, so both are destroyed
        // before the catch block removes the database.
        sql::Database db{sql::connect(hostPath, sqlite::OpenMode::CreateIfMissing)};
        sqlite::Transaction creation{db};
        sql::createSchema(db);
        for (const Identity& identity : systemIdentities())
            storeIdentity(db, identity);
        // The commit comes before the settings entry, so the settings do not name a database
        // without schema and identities. If writing the entry fails, the catch block takes the
        // finished database away again.
        creation.commit();
        requireSuccess(setDatabaseFile(name, file), "settings");
    } catch (...) {
        // Reached only after the checks above have found no earlier database, so this removes what
        // the present call made. The original error then goes on to the caller.
        sql::removeDatabase(hostPath);
        throw;
    }
    return {};
}

/// The office's database, which its server made, becomes this machine's too, with the machine's own
/// system identities.
Answer joinDatabase(const std::string& name, const std::string& directory)
{
    const auto lock = lockLogon();
    if (!sql::isOnServer())
        refuse(Code::InvalidRequest, "the machine names no database server");
    const std::string file = fileForNewDatabase(name, directory);
    if (existingFile(name))
        refuse(Code::DatabaseExists);
    const std::string hostPath = hostPathOf(file);
    // Joining never creates anything: the name must fit and the server must hold the database
    // already. Either failure is reported as NoSuchDatabase.
    if (!sql::fitsOnServer(hostPath) || !sql::isOnServerAlready(hostPath))
        refuse(Code::NoSuchDatabase, name);

    // This has to come before storeIdentity, because identityKey reads the machine name from the
    // settings. Otherwise the identities would be stored under the bare user ids.
    requireSuccess(setIdentitiesOfMachine(kernel::machineName()), "settings");
    kernel::ScopeExit undo{[] { setIdentitiesOfMachine({}); }};
    sql::Database db{sql::connect(hostPath, sqlite::OpenMode::Existing)};
    sqlite::Transaction joining{db};
    for (const Identity& identity : systemIdentities())
        storeIdentity(db, identity);
    // The reverse order of createDatabase: the entry is written before the commit, since an entry
    // can be taken back by the guard below, but committed identities have no undo here.
    requireSuccess(setDatabaseFile(name, file), "settings");
    kernel::ScopeExit forget{[&] { setDatabaseFile(name, std::nullopt); }};
    // The guards are dismissed only once the commit has succeeded. If it throws, the database
    // entry is removed again while the stack unwinds.
    joining.commit();
    forget.dismiss();
    undo.dismiss();
    return {};
}

Answer deleteDatabase(const std::string& name)
{
    const auto lock = lockLogon();
    const auto session = sessionOn(name);
    // The process may itself be logged on to this database, in which case its own presence is
    // raised to exclusive. Anyone else's presence makes this a LogonConflict, and the logon stays
    // as it was.
    enter(session->presence(), true);
    // Set up before the connections close, so the process is logged off even if the removal fails;
    // its session would have no open connections left. A session made just for the deletion was
    // never current and needs no logoff.
    const kernel::ScopeExit logOff{[&] {
        if (session == Session::current())
            Session::makeCurrent(nullptr);
    }};
    // The session's own connections would otherwise still hold the database that is about to be
    // removed.
    session->closeConnections();
    sql::removeDatabase(session->hostPath());
    // The entry goes last. If the removal throws, the database is still on record and can be
    // deleted in another attempt.
    requireSuccess(setDatabaseFile(name, std::nullopt), "settings");
    return {};
}

// Works with a presence and a connection of its own, not those of the current session, and has to
// be alone in the database while it is rewritten.
Answer reorganizeDatabase(const std::string& name)
{
    const std::string hostPath = hostPathOf(require(existingFile(name), Code::NoSuchDatabase));
    const auto presence = Presence::open(hostPath);
    enter(*presence, true);
    try {
        sql::Database db{sql::connect(hostPath, sqlite::OpenMode::Existing)};
        // The check precedes compact so that a damaged database is not rewritten. Only the first
        // finding is reported.
        if (const auto damage = db.findDamage(); !damage.empty())
            refuse(Code::DatabaseDamaged, damage.front());
        db.compact();
    } catch (const sqlite::Error& error) {
        // Damage may also show as an exception from opening, checking or compacting, and gets the
        // same code as damage that was found. Other database errors pass on unchanged.
        if (error.kind() == sqlite::ErrorKind::Damaged)
            refuse(Code::DatabaseDamaged, error.what());
        throw;
    }
    return {};
}

// Holds the caller's arguments as strings of its own, so that the work handed to serve does not
// depend on the caller's pointers.
struct LogonRequest {
    std::string database;
    std::string system;
    Identity identity;
    u16 flags;
};

// An unknown id and a wrong password both give false, and logOnTo then tries the same identity as
// a user.
bool isSystemIdentity(Context& context, const Identity& identity)
{
    const auto verifier = sql::identityVerifier(context.db, identityKey(identity.userId));
    return verifier && matchesVerifier(identity.password, *verifier);
}

/// A user's number is no secret. It is enough only because the process has proved itself as a system
/// identity, which is trusted to have checked his real password.
std::optional<u16> vouchedUser(Context& context, const Identity& identity)
{
    // The session is current only if this process has already logged on to this database. As a
    // session just made by sessionOn is not, the first logon has to be that of a system identity.
    if (Session::current().get() != &context.session)
        return std::nullopt;
    const profile::Path key{profile::Name::NumberOfUser, identity.userId};
    const auto number = parseNumber<u16>(
        sql::profileValue(context.db, profile::textOf(profile::Name::Logon), key.text()).value_or(""));
    // With 17 stored in the profile, the password "17" gives 17 and "18" gives nothing. A missing
    // or zero number fails the first test, which also keeps two absent numbers from counting as
    // equal.
    return number > 0 && number == parseNumber<u16>(identity.password) ? number : std::nullopt;
}

Answer logOnTo(Context& context, const LogonRequest& request)
{
    const std::string& userId = request.identity.userId;
    Presence& presence = context.session.presence();
    const bool exclusive = (request.flags & kLogonExclusive) != 0;
    if (isSystemIdentity(context, request.identity)) {
        wakeDueItems(context);
        enter(presence, exclusive);
        // An actor with a number is a user already logged on. He stays the actor when a system
        // identity logs on again in the same session.
        if (context.session.actor().number == 0)
            context.session.actAs({userId});
        return {};
    }

    const u16 number = require(vouchedUser(context, request.identity), Code::LogonRefused, userId);
    wakeDueItems(context);
    // Exclusivity is given up only after the last refusal, since it might not be had again.
    const bool wasExclusive = presence.isExclusive();
    // Until the seat is decided, the presence holds the stronger of the old and the new mode.
    // Going from exclusive to shared it stays exclusive for now; going from shared to exclusive it
    // must become exclusive here or be refused.
    enter(presence, exclusive || wasExclusive);
    const auto elsewhere =
        presence.takeSeat(number, kernel::machineName(), (request.flags & kLogonOneMachine) != 0);
    // Settles the final mode: the requested one if the seat was taken, the earlier one if the user
    // is logged on elsewhere, so that a failed logon leaves the presence as it was.
    enter(presence, elsewhere ? wasExclusive : exclusive);
    // Returned as an answer, not refused, because the reply carries the text about the other
    // logon. The actor stays unchanged.
    if (elsewhere)
        return {Code::LoggedOnElsewhere, 0, answerText(elsewhere).reply};
    context.session.actAs({userId, number, (request.flags & kLogonMayCheckInAll) != 0});
    return {};
}

Answer logOn(const LogonRequest& request)
{
    // Taken before the session is looked up, so that the current session cannot be exchanged
    // between the comparison and makeCurrent.
    const auto lock = lockLogon();
    const auto session = sessionOn(request.database);
    if (!equalsIgnoringCase(request.system, kSystemName))
        refuse(Code::LogonRefused, "system " + request.system);
    const auto work = [&](Context& context) { return logOnTo(context, request); };
    // A further logon to the same database reuses the session. If it fails, the session stays
    // current.
    if (session == Session::current())
        return withConnection(*session, work);

    // Nobody reads a database without having entered it, or it might be deleted meanwhile.
    enter(session->presence(), false);
    kernel::ScopeExit abandon{[&] { session->closeConnections(); }};
    // Only a system identity gets through here, since vouchedUser needs a session that is already
    // current.
    Answer answer = withConnection(*session, work);
    abandon.dismiss();
    // Comes last, so a failed logon to another database leaves the process on the one it had.
    Session::makeCurrent(session);
    return answer;
}

// An exit runs inside its caller's transaction. Whatever starts, ends or needs a transaction of
// its own therefore asks for the connection here and is refused during an exit.
Connection& ownConnection(Context& context)
{
    if (context.connection.isCalledByExit())
        refuse(Code::InvalidRequest, "called by an exit");
    return context.connection;
}

/// The settings change inside the transaction, so that a failure of either leaves both as they were.
Answer setSystemPassword(Context& context, const Identity& identity)
{
    if (ownConnection(context).hasTransaction())
        refuse(Code::InvalidRequest, "a transaction is open");
    if (identity.password.empty() || identity.password.size() > kLongestUserText)
        refuse(Code::InvalidValue, "password");
    const auto known = systemIdentities();
    // The iterator points into known, which has to outlive the restore guard. It also holds the
    // old password, which the guard writes back.
    const auto before = std::ranges::find_if(
        known, [&](const Identity& other) { return equalsIgnoringCase(other.userId, identity.userId); });
    if (before == known.end())
        refuse(Code::UnknownIdentity, identity.userId);

    sqlite::Transaction change{context.db};
    storeIdentity(context.db, identity);
    // Writes the id in the spelling that the settings already use, not the caller's. If this
    // fails, the transaction ends uncommitted; if the commit fails after it, the guard below puts
    // the old password back.
    requireSuccess(writeSystemIdentity({before->userId, identity.password}), "settings");
    kernel::ScopeExit restore{[&] { writeSystemIdentity(*before); }};
    change.commit();
    restore.dismiss();
    return {};
}

} // namespace

// The name is converted to capitals because fileForNewDatabase accepts no others: "orders" creates
// ORDERS. Both texts are taken over before serve is called.
Code OIMCREATEDB(const char* pszDatabase, const char* pszPath, u16 fOptions, NotifyHandle hNotify,
                 u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Nothing>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                 [name = upperAscii(textOf(pszDatabase)), directory = textOf(pszPath)] {
                                     return createDatabase(name, directory);
                                 });
}

Code OIMDELETEDB(const char* pszDatabase, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                 LmsStatus* pStatus)
{
    return serve<Needs::Nothing>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                 [name = textOf(pszDatabase)] { return deleteDatabase(name); });
}

Code OIMREORGANIZEDB(const char* pszDatabase, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                     LmsStatus* pStatus)
{
    return serve<Needs::Nothing>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                 [name = textOf(pszDatabase)] { return reorganizeDatabase(name); });
}

Code OIMLOGON(const char* pszDatabase, const char* pszSystem, const char* pszUserId, const char* pszPassword,
              u16 fsFlags, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    // The id is put in upper case once, so the profile lookup, the seat and the actor all work
    // with the same form.
    const Identity identity{kernel::CodePage::current().upper(textOf(pszUserId)), textOf(pszPassword)};
    const LogonRequest request{textOf(pszDatabase), textOf(pszSystem), identity, fsFlags};
    return serve<Needs::Nothing>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                 [request] { return logOn(request); });
}

Code OIMLOGOFF(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Nothing>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus}, [] {
        // The same lock as for logging on, so testing for a session and dropping it are one step.
        const auto lock = lockLogon();
        if (!Session::current())
            refuse(Code::NotLoggedOn);
        Session::makeCurrent(nullptr);
        return Answer{};
    });
}

// The counterpart of OIMCREATEDB for a database that the server already holds. It offers no
// options or notification and passes neutral values for them.
Code oim::joinServerDatabase(const char* pszDatabase, const char* pszPath, LmsStatus* pStatus)
{
    return serve<Needs::Nothing>(__func__, {0, {}, 0, pStatus},
                                 [name = upperAscii(textOf(pszDatabase)), directory = textOf(pszPath)] {
                                     return joinDatabase(name, directory);
                                 });
}

Code OIMSETSYSTEMPASSWORD(const char* pszUserId, const char* pszPassword, u16 fOptions, NotifyHandle hNotify,
                          u16 usNotifyMsg, LmsStatus* pStatus)
{
    // The id keeps the caller's case: the search in the settings ignores case, and identityKey
    // converts it for the database.
    const Identity identity{textOf(pszUserId), textOf(pszPassword)};
    return serve<Needs::Connection>(
        __func__, {fOptions, hNotify, usNotifyMsg, pStatus},
        [identity](Context& context) { return setSystemPassword(context, identity); });
}

Code OIMSTARTTRANSACTION(u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg, LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [](Context& context) {
                                        ownConnection(context).startTransaction();
                                        return Answer{};
                                    });
}

Code OIMENDTRANSACTION(TransactionEnd usEnd, u16 fOptions, NotifyHandle hNotify, u16 usNotifyMsg,
                       LmsStatus* pStatus)
{
    return serve<Needs::Connection>(__func__, {fOptions, hNotify, usNotifyMsg, pStatus},
                                    [usEnd](Context& context) {
                                        Connection& connection = ownConnection(context);
                                        // BackOut goes straight to the connection. Any other value
                                        // is a commit and needs an open transaction, or the answer
                                        // is NoTransaction.
                                        if (usEnd == TransactionEnd::BackOut)
                                            connection.backOut();
                                        else if (connection.hasTransaction())
                                            connection.commit();
                                        else
                                            refuse(Code::NoTransaction);
                                        return Answer{};
                                    });
}

} // namespace lumaris
