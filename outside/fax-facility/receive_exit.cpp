// LMXFFRCV: the exit RECEIVEDFAX, run for every answered call. On the closing call it imports the fax's
// whole documents as one item awaiting indexing.
#include "fax/line/control_block.h"
#include "outside/fax-facility/fax_import.h"

#include <string>

extern "C" void RECEIVEDFAX(lumaris::fax::FaxControlBlock* block)
{
    using namespace lumaris;
    const fax::ExitParameters* parameters = fax::exitParameters(*block);
    if (parameters == nullptr || parameters->closing == 0)
        return;
    // The entries in the directory say which documents are whole, also when one could not be read back.
    const std::string id = fax::textAt(block->bytes, fax::fcb::kId);
    (void)faxfacility::importReceived(
        id, faxfacility::wholePagesOf(id), fax::textAt(block->bytes, fax::fcb::kPeerStation),
        fax::wordAt(block->bytes, fax::fcb::kPrimary), fax::longAt(block->bytes, fax::fcb::kStartTime));
}
