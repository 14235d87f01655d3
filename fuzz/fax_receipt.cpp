// A received fax's receipt of any bytes, restored at a start. The first byte says whether the target seals
// the rest itself, so that the records' names and lengths are reached past the seal's hash. Nothing may be
// written outside the inbound directory, nor under another fax's name.
#include "fax/line/fax_files.h"
#include "fax/line/receipt.h"
#include "fuzz/target.h"
#include "platform/kernel/directory.h"

#include <cstdlib>

namespace lumaris::fuzz {
namespace {

using namespace fax;

constexpr const char* kDirectory = "C:\\FAX";
constexpr const char* kInbound = "C:\\FAX\\IN";
constexpr const char* kId = "FUZZ01";

/// The receipt's closing mark: a zero length and the 64-bit FNV-1a hash of what came before, low first.
void seal(std::string& receipt)
{
    u64 hash = 0xCBF29CE484222325;
    for (const char byte : receipt)
        hash = (hash ^ static_cast<u8>(byte)) * 0x100000001B3;
    receipt.push_back('\0');
    for (size_t i = 0; i < 8; ++i)
        receipt.push_back(static_cast<char>(hash >> (8 * i)));
}

void prepare()
{
    static const bool prepared = [] {
        if (kernel::makeDirectories(kInbound) != kernel::Error::None)
            std::abort();
        return true;
    }();
    (void)prepared;
    for (const std::string& name : kernel::listDirectory(kInbound).valueOr({}))
        (void)kernel::deleteFile(joinPath(kInbound, name));
}

} // namespace

void feed(Bytes input)
{
    prepare();
    std::string receipt{asText(input.empty() ? input : input.subspan(1))};
    if (!input.empty() && (input[0] & 1) != 0)
        seal(receipt);
    FaxControlBlock block{};
    setText(block.bytes, fcb::kId, kId);
    if (writeControlBlock(block, kInbound) != FileCode::Ok ||
        kernel::writeWholeFile(joinPath(kInbound, std::string{kId} + ".RCV"), receipt) != kernel::Error::None)
        std::abort();

    restoreFromReceipts(kInbound);

    const auto beside = kernel::listDirectory(kDirectory);
    if (!beside || beside->size() != 1)
        std::abort();
    for (const std::string& name : kernel::listDirectory(kInbound).valueOr({}))
        if (!name.starts_with(kId))
            std::abort();
}

} // namespace lumaris::fuzz
