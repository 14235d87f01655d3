// LMXFFRCV: the exit RECEIVEDFAX, run for every answered call. It gathers the received documents and, on
// the closing call, imports them as one item awaiting indexing.
#include "fax/line/control_block.h"
#include "outside/fax-facility/fax_import.h"

#include <string>
#include <vector>

namespace {

using namespace lumaris;

/// The exits of one call run on its line's thread, one after the other.
thread_local std::vector<std::string> pages;

} // namespace

extern "C" void RECEIVEDFAX(fax::FaxControlBlock* block)
{
    const fax::ExitParameters* parameters = fax::exitParameters(*block);
    if (parameters == nullptr)
        return;
    if (parameters->closing == 0) {
        if (parameters->entry != nullptr)
            pages.push_back(fax::textAt(parameters->entry->bytes, fax::entry::kFileName));
        return;
    }
    const std::vector<std::string> received = std::move(pages);
    pages.clear();
    (void)faxfacility::importReceived(
        fax::textAt(block->bytes, fax::fcb::kId), received, fax::textAt(block->bytes, fax::fcb::kPeerStation),
        fax::wordAt(block->bytes, fax::fcb::kPrimary), fax::longAt(block->bytes, fax::fcb::kStartTime));
}
