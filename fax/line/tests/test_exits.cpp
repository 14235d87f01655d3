// User exits for the tests: each writes what it was called for to C:\FAX\EXITS.LOG.
#include "fax/line/control_block.h"
#include "platform/kernel/file.h"

#include <string>

namespace {

using namespace lumaris;
using namespace lumaris::fax;

// Exits that exit lists name as FAXTEXIT entries: each passes its name to noteCall, which words
// the call as a close or a document number, and note appends that as a line.
void note(const std::string& line)
{
    auto file = kernel::File::open("C:\\FAX\\EXITS.LOG", {.access = kernel::Access::Write,
                                                          .disposition = kernel::Disposition::OpenOrCreate});
    if (!file)
        return;
    (void)file->seek(0, kernel::SeekFrom::End);
    (void)file->write(asBytes(line + "\n"));
}

void noteCall(const char* name, FaxControlBlock* block)
{
    const ExitParameters* parameters = exitParameters(*block);
    // The entry is read only when this is not the closing call.
    if (parameters->closing == 1)
        note(std::string{name} + " close");
    else
        note(std::string{name} + " " + textAt(parameters->entry->bytes, entry::kNumber));
}

} // namespace

extern "C" void RECORD(FaxControlBlock* block)
{
    noteCall("RECORD", block);
}

extern "C" void STOPFIRST(FaxControlBlock* block)
{
    noteCall("STOPFIRST", block);
    // Stops further documents for this exit; its closing call still comes.
    exitParameters(*block)->continueFlag = 0;
}
