// A received fax's receipt (id.RCV): the contents of all its files in one file beside them. The receiver
// writes the fax's files as they arrive, without syncing them, and adds each to the receipt; before the
// sender hears that the last document arrived, the receipt alone is synced, with the directory. One sync
// then keeps a whole fax, which a sync of every page would cost one a page. The fax's files are written
// anew from a sealed receipt at the next start, should a power loss have taken what was not synced.
// One receiver owns a receipt while it writes it; any thread may restore.
#pragma once

#include "fax/line/fax_files.h"

#include <string>
#include <vector>

namespace lumaris::fax {

/// The receipt's file type, after the fax's id.
inline constexpr std::string_view kReceiptType = ".RCV";

class Receipt {
public:
    Receipt(std::string_view directory, std::string_view id);

    /// Takes a file's name and contents for the next write.
    void add(std::string_view name, Bytes contents);
    /// Writes what was added since the last write; the first write makes the receipt anew.
    FileCode write();
    /// Writes the rest and the closing mark, and syncs the receipt and the directory with every name in it.
    /// A receipt that cannot be sealed so is removed.
    FileCode seal();

private:
    std::string directory_;
    std::string path_;
    kernel::File file_;
    bool made_ = false;
    u64 hash_;
    std::vector<u8> pending_;
};

/// For each sealed receipt of the directory whose fax's control block is still there (a fax not yet dealt
/// with), writes again each of its files that is missing or differs from what the receipt holds, but for a
/// whole later copy of the block or of an entry. A receipt without its seal belongs to a fax whose last
/// document was never acknowledged, and is passed over.
void restoreFromReceipts(std::string_view directory);

} // namespace lumaris::fax
