#include "fax/line/receipt.h"

#include "platform/kernel/directory.h"

#include <optional>

namespace lumaris::fax {
namespace {

/// A record is the name's length (1 to 255), the name, the contents' length (4 bytes, low first) and the
/// contents. The seal is a length of 0 and the hash of all that came before it.
constexpr size_t kSealSize = 1 + 8;
constexpr u64 kHashStart = 0xCBF29CE484222325;

u64 hashOn(u64 hash, Bytes bytes)
{
    for (const u8 byte : bytes)
        hash = (hash ^ byte) * 0x100000001B3;
    return hash;
}

void appendNumber(std::vector<u8>& to, u64 value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        to.push_back(static_cast<u8>(value >> (8 * i)));
}

u64 numberAt(std::string_view bytes, size_t at, size_t width)
{
    u64 value = 0;
    for (size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<u8>(bytes[at + i]);
    return value;
}

/// A name of the fax's own, in the receipt's directory and nowhere else.
bool isFileOfFax(std::string_view name, std::string_view id)
{
    return name.starts_with(id) && name.find_first_of(":/\\") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

bool sameField(std::string_view one, std::string_view other, Field field)
{
    return one.substr(field.offset, field.width()) == other.substr(field.offset, field.width());
}

/// Whether a whole block or entry on the disk is a later copy of the receipt's: the call writes the block
/// again after the exits, and an entry takes the word that the end of its document brings, and exits may
/// change both. A power loss leaves such a file short, empty or blank, never another of the same fax.
bool isLaterCopy(std::string_view name, std::string_view onDisk, std::string_view kept)
{
    if (onDisk.size() != kept.size())
        return false;
    if (name.ends_with(".FCB"))
        return kept.size() == kControlBlockSize && sameField(onDisk, kept, fcb::kId) &&
               sameField(onDisk, kept, {fcb::kStartTime, fcb::kStartTime + 4});
    if (name.ends_with(".FCX"))
        return kept.size() == kDocEntrySize && sameField(onDisk, kept, entry::kNumber) &&
               sameField(onDisk, kept, entry::kFileName);
    return false;
}

struct Record {
    std::string_view name;
    std::string_view contents;
};

/// The records of a whole, sealed receipt; nothing when it is cut short or damaged.
std::optional<std::vector<Record>> recordsOf(std::string_view receipt, std::string_view id)
{
    std::vector<Record> records;
    for (size_t at = 0; at < receipt.size();) {
        const size_t nameLength = static_cast<u8>(receipt[at]);
        if (nameLength == 0) {
            const Bytes before{reinterpret_cast<const u8*>(receipt.data()), at};
            if (receipt.size() - at != kSealSize ||
                numberAt(receipt, at + 1, 8) != hashOn(kHashStart, before))
                return std::nullopt;
            return records;
        }
        if (receipt.size() - at < 1 + nameLength + 4)
            return std::nullopt;
        const std::string_view name = receipt.substr(at + 1, nameLength);
        const u64 length = numberAt(receipt, at + 1 + nameLength, 4);
        at += 1 + nameLength + 4;
        if (receipt.size() - at < length || !isFileOfFax(name, id))
            return std::nullopt;
        records.push_back({name, receipt.substr(at, length)});
        at += length;
    }
    return std::nullopt;
}

} // namespace

Receipt::Receipt(std::string_view directory, std::string_view id)
    : directory_{directory}, path_{joinPath(directory, std::string{id} + std::string{kReceiptType})},
      hash_{kHashStart}
{}

void Receipt::add(std::string_view name, Bytes contents)
{
    pending_.push_back(static_cast<u8>(name.size()));
    pending_.insert(pending_.end(), name.begin(), name.end());
    appendNumber(pending_, contents.size(), 4);
    pending_.insert(pending_.end(), contents.begin(), contents.end());
}

FileCode Receipt::write()
{
    if (!made_) {
        auto file = createExclusive(path_);
        if (!file)
            return fileCode(file.error());
        file_ = std::move(*file);
        made_ = true;
    }
    const FileCode written = writeAll(file_, pending_);
    hash_ = hashOn(hash_, pending_);
    pending_.clear();
    return written;
}

FileCode Receipt::seal()
{
    const u64 hash = hashOn(hash_, pending_);
    pending_.push_back(0);
    appendNumber(pending_, hash, 8);
    FileCode sealed = write();
    if (sealed == FileCode::Ok)
        sealed = fileCode(file_.sync());
    if (sealed == FileCode::Ok)
        sealed = fileCode(kernel::syncDirectory(directory_));
    if (sealed != FileCode::Ok) {
        // The last document is cut and the sender sends the fax again: no start may bring it back.
        (void)file_.close();
        (void)kernel::deleteFile(path_);
    }
    return sealed;
}

void restoreFromReceipts(std::string_view directory)
{
    for (const std::string& name : kernel::listDirectory(directory).valueOr({})) {
        if (name.size() != kIdLength + kReceiptType.size() || !name.ends_with(kReceiptType))
            continue;
        const std::string id = name.substr(0, kIdLength);
        if (!kernel::pathExists(joinPath(directory, id + ".FCB")))
            continue;
        const auto receipt = kernel::readWholeFile(joinPath(directory, name));
        if (!receipt)
            continue;
        const auto records = recordsOf(*receipt, id);
        if (!records)
            continue;
        for (const Record& record : *records) {
            const std::string path = joinPath(directory, record.name);
            if (const auto now = kernel::readWholeFile(path);
                now && (*now == record.contents || isLaterCopy(record.name, *now, record.contents)))
                continue;
            if (auto file = createExclusive(path))
                (void)writeAll(*file,
                               {reinterpret_cast<const u8*>(record.contents.data()), record.contents.size()});
        }
    }
}

} // namespace lumaris::fax
