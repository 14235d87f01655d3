// The set-up's work, on its own thread. Each failure is one entry in the error log.
#include "desktop/common/error_box.h"
#include "outside/command-processor/command_files.h"
#include "outside/desktop-common/national.h"
#include "outside/desktop-common/profile.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/text.h"
#include "outside/item-manager/item_manager.h"
#include "outside/item-manager/reply.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/profile.h"
#include "platform/window/program_groups.h"
#include "setup/first-time/definitions.h"
#include "setup/first-time/set_up.h"
#include "setup/first-time/texts.h"

namespace lumaris::setup {
namespace {

constexpr const char* kReorganizer = "QORTREOR";
// Appended as it stands to the path from the profile, so that path must end with a separator.
constexpr const char* kDesktopProgram = "BIN\\QORTIMG.EXE";

/// The steps of the work, as the error log counts them.
enum class Step : u16 {
    // These numbers go into the error log and its text, so a changed value would give older
    // entries another meaning.
    CreateDatabase = 2,
    LogOn = 3,
    StartTransaction = 4,
    Define = 5,
    Commit = 6,
    Version = 7,
    ProgramGroup = 8,
    LogOff = 9,
    Reorganize = 10,
};

// Carries the step beside the failure. It is not derived from SetUpFailure, so the handlers in
// work for the two types do not catch each other's.
struct StepFailure {
    Step step;
    SetUpFailure failure;
};

void progress(StringId text)
{
    state().progressDialog.post(kProgressNotice, text);
}

// One reply per thread, reused by each call. Its log entry belongs to the latest call, so must has
// to follow the call that it checks directly.
oim::Reply& reply()
{
    thread_local oim::Reply shared;
    return shared;
}

void must(Step step, Code code, const char* what)
{
    if (code != Code::Ok)
        throw StepFailure{step, {what, code, reply().logEntry()}};
}

void deleteDatabase()
{
    reply().call(OIMDELETEDB, state().options.database.c_str());
}

// The exchange lets the log-off run once, whether this thread or the end of run comes first;
// without a log-on it does nothing.
void logOff()
{
    if (state().loggedOn.exchange(false))
        reply().call(OIMLOGOFF);
}

void createDatabase()
{
    const SetUpOptions& options = state().options;
    Code code = reply().call(OIMCREATEDB, options.database.c_str(), options.dataDrive.c_str());
    // A folder database that a database server keeps is the whole office's: a machine that is set up
    // again replaces only a database of its own.
    if (code == Code::DatabaseExists && !oim::databaseServer()) {
        deleteDatabase();
        code = reply().call(OIMCREATEDB, options.database.c_str(), options.dataDrive.c_str());
    }
    must(Step::CreateDatabase, code, "OimCreateDb");
}

// Copies the version from the desktop's key to TOVA_LOGON/TOVA_VERSION. An empty version counts as
// a missing one, so no blank value is written.
void recordVersion()
{
    std::string version;
    if (!LibProfileReadSel(ProfileSelector::User, kDesktopApplication, kDatabaseVersionKey, version) ||
        version.empty())
        throw StepFailure{Step::Version, {"the user profile has no QORT/CSD_DB_VERSION", Code::Ok, 0}};
    ErrorChain chain = 0;
    if (!LibProfileWrite(profile::Path{"TOVA_LOGON"}, profile::Path{"TOVA_VERSION"}, version, &chain))
        throw StepFailure{Step::Version, {"LibProfileWrite", Code::Ok, chain}};
}

/// The desktop program's entry in the product's program group, made or brought up to date.
void addProgramEntry()
{
    ErrorChain chain = 0;
    if (!LibProfileWriteNumByKeyIdAlt(profile::Name::Logon, profile::Name::AllowedOnServer, 1, &chain))
        throw StepFailure{Step::ProgramGroup, {"LibProfileWriteNumByKeyIdAlt", Code::Ok, chain}};

    std::string directory;
    if (!LibProfileReadSel(ProfileSelector::Local, kDesktopApplication, kDesktopPathKey, directory))
        throw StepFailure{Step::ProgramGroup, {"the user profile has no QORT/PATH", Code::Ok, 0}};
    const std::string group = messageText(shared::kProductName);
    const std::string formerTitle = messageText(shared::kFormerProgramTitle);
    const std::string title = messageText(shared::kProgramTitle);
    const win::ProgramEntry entry{title, directory + kDesktopProgram};

    auto programs = win::readProgramGroup(group);
    if (!programs)
        throw StepFailure{Step::ProgramGroup, {"the program group cannot be read", Code::Ok, 0}};
    // Searched from the end, so the last entry with either title decides: with none a new entry is
    // added, the former title is replaced in place, and the present title leaves the group
    // unwritten.
    const auto found =
        std::find_if(programs->rbegin(), programs->rend(), [&](const win::ProgramEntry& program) {
            return program.title == title || program.title == formerTitle;
        });
    if (found == programs->rend())
        programs->push_back(entry);
    else if (found->title != title)
        *found = entry;
    else
        return;
    if (!win::writeProgramGroup(group, *programs))
        throw StepFailure{Step::ProgramGroup, {"the program group cannot be written", Code::Ok, 0}};
}

void reorganize()
{
    const SetUpOptions& options = state().options;
    const auto ended = kernel::runAndWait(kReorganizer, {options.database, options.dataDrive + "\\"});
    if (!ended)
        throw StepFailure{Step::Reorganize,
                          {std::string{kReorganizer} +
                               " cannot be started: " + std::string{kernel::describe(ended.error())},
                           Code::Ok, 0}};
    // Only a normal end counts; the exit code says nothing.
    if (ended->signal != 0)
        throw StepFailure{
            Step::Reorganize,
            {std::string{kReorganizer} + " was ended by signal " + std::to_string(ended->signal), Code::Ok,
             0}};
}

// The directory must end with a separator, since the pattern is simply appended. The caller gets
// here only after a success, so the files of a failed run remain.
void deleteDefinitionFiles(const std::string& directory)
{
    // Files that stay behind do no harm.
    (void)kernel::runAndWait(cmd::kProcessorProgram, {cmd::kOneLineOption, "del", directory + "*.tvq"});
}

void logFailure(const StepFailure& failed)
{
    ErrorChain chain = 0;
    ErrLogEntry(kSetUpFunction, toNumber(failed.step), 0, 0, toNumber(failed.failure.code), &chain,
                failed.failure.chain, kStepFailed,
                {toNumber(failed.step), failed.failure.what(), toNumber(failed.failure.code)});
}

// Each nested handler undoes what its block has added: the innermost backs out the open
// transaction, the middle one logs off and deletes the database, and the outermost writes the log
// entry and turns the failure into false. Rethrowing carries one failure through them, so it is
// logged once.
bool work()
{
    std::string directory;
    try {
        progress(kCreatingDatabase);
        createDatabase();
        LmsStatus status;
        if (const Code code = logOnForSetUp(state().options.database, &status); code != Code::Ok)
            throw StepFailure{Step::LogOn, {"OimLogon", code, status.ulLogEntry}};
        state().loggedOn = true;
        progress(kDefiningContents);
        try {
            must(Step::StartTransaction, reply().call(OIMSTARTTRANSACTION), "OimStartTransaction");
            try {
                if (!LibMakeDir(directory))
                    throw SetUpFailure{"LibMakeDir", Code::Ok, 0};
                defineContents(directory, state().options.database);
            } catch (const SetUpFailure& failure) {
                // defineContents may already have ended the first transaction, so this reaches
                // only the one now open; what the first left behind goes with the database in the
                // handler outside.
                reply().call(OIMENDTRANSACTION, oim::TransactionEnd::BackOut);
                throw StepFailure{Step::Define, failure};
            }
            must(Step::Commit, reply().call(OIMENDTRANSACTION, oim::TransactionEnd::Commit),
                 "OimEndTransaction");
            recordVersion();
            addProgramEntry();
        } catch (const StepFailure&) {
            logOff();
            deleteDatabase();
            throw;
        }
        progress(kFinishing);
        // The log-off comes before QORTREOR starts, since that is a process of its own and works
        // on the same database. From here on a failure has only the database to delete.
        logOff();
        try {
            reorganize();
        } catch (const StepFailure&) {
            deleteDatabase();
            throw;
        }
    } catch (const StepFailure& failed) {
        logFailure(failed);
        return false;
    }
    deleteDefinitionFiles(directory);
    return true;
}

} // namespace

void runWorker()
{
    // A promise gives out its future only once, so this function can run only once in a process.
    std::future<void> shown = state().outcomeShown.get_future();
    const bool succeeded = work();
    state().progressDialog.post(kEndNotice, succeeded ? 1 : 0);
    // Without the wait, the close messages could end the program while the outcome is still on the
    // screen. Closing the main window then ends the loop in run.
    shown.wait();
    state().progressDialog.post(win::msg::kClose);
    state().mainWindow.post(win::msg::kClose);
}

} // namespace lumaris::setup
