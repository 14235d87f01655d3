// The `lumaris` program: a machine's installation, its power switch and its administration console.
#include "outside/admin/command.h"

namespace {

using namespace lumaris::admin;

// Nothing ties this text to what initMachine accepts, so a changed option or limit has to be
// changed here as well. The literals join without a separator, which is why each one carries its
// own line end.
constexpr std::string_view kInitDetails =
    "  --name NAME           the machine's name, of at most 8 characters (LUMARIS)\n"
    "  --sample              add a second user, CLERK, a workflow of three workbaskets and\n"
    "                        some invoices and letters to try things on, and two fax lines\n"
    "  --server              make it the server of other machines\n"
    "  --workstation SERVER  make it a workstation of that server; \"lumaris admin machine\"\n"
    "                        then says where the server is\n"
    "  --database URI        keep the folder database on that PostgreSQL server\n"
    "                        (postgresql://HOST:PORT/NAME) instead of in a file of the\n"
    "                        machine; its password, if it needs one, in LUMARIS_DATABASE_PASSWORD\n"
    "  --database postgresql with --server: keep it in a PostgreSQL cluster of the machine's\n"
    "                        own, which its workstations reach over TCP with the password in\n"
    "                        LUMARIS_DATABASE_PASSWORD, else a generated one that is printed once\n"
    "  --listen ADDRESS[:PORT]  where that cluster takes TCP connections (127.0.0.1:5432)\n"
    "\n"
    "The first user, ADMIN, gets the password in LUMARIS_PASSWORD, else one typed at the\n"
    "terminal, else a generated one that is printed once. It has at most 8 characters.\n";

// A host path such as /data/a.tif would look like an option to the program, while data/a.tif does
// not. The 255 is -1 cut down to the eight bits that the host's exit status keeps.
constexpr std::string_view kRunDetails =
    "The arguments are handed on as they are. The system's programs take a leading \"/\" for an\n"
    "option, so name a host file by a relative path or on drive H: (H:/data/a.tif), and\n"
    "write options with \"-\". An exit code of -1 arrives as 255.\n";

// An entry holds the word, its arguments, a summary and the function to call. The details come
// last and may be left out, as for start and stop.
constexpr Command kCommands[] = {
    {"init",
     "[--sample] [--no-audio] [--name NAME] [--server | --workstation SERVER]\n"
     "     [--database URI | --database postgresql [--listen ADDRESS[:PORT]]]",
     "Make a new machine", initMachine, kInitDetails},
    {"start", "", "Start the machine's services, and wait until they answer", startServices},
    {"stop", "", "Stop them", stopServices},
    {"status", "", "Say whether they are running; the exit code is 3 if not", showServices},
    {"run", "PROGRAM [ARGUMENTS]", "Run one of the system's programs", runProgram, kRunDetails},
    {"admin", "COMMAND [ARGUMENTS]", "Look at and change the machine's settings", administer},
    {"fax", "COMMAND [ARGUMENTS]", "Fax stored documents", faxDocument},
    {"upgrade", "", "Upgrade the stopped machine's services with the new builds, as the installer does",
     upgradeServices},
};

} // namespace

int main(int argc, char** argv)
{
    // Starting at argv + 1 leaves out the program's own name, so lumaris init --sample hands on
    // two texts, init and --sample. The name given to dispatch is fixed, whatever path started the
    // program, and the answer of dispatch becomes the exit code.
    lumaris::kernel::exitProcess(dispatch("lumaris", kCommands, Arguments(argv + 1, argv + argc)));
}
