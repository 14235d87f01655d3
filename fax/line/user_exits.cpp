#include "fax/line/user_exits.h"

#include "fax/line/call_status.h"
#include "fax/line/fax_files.h"
#include "platform/kernel/module.h"

#include <vector>

namespace lumaris::fax {
namespace {

constexpr size_t kLongestModule = 8;
constexpr size_t kLongestProcedure = 255;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::optional<std::string> readListText(std::string_view path)
{
    auto file = kernel::File::open(path);
    if (!file)
        return std::nullopt;
    TextLines lines{std::move(*file)};
    std::string text;
    u8 buffer[512];
    for (;;) {
        auto line = lines.read(buffer);
        if (!line)
            return text;
        text.append(reinterpret_cast<const char*>(buffer), line->count);
        if (line->atEnd)
            return text;
    }
}

void exitFailure(FaxControlBlock& block, LineFault fault, u16 code)
{
    setStatus(block, {kExitFailure, toNumber(fault), code}, StatusTag::Library);
}

void runEntry(FaxControlBlock& block, const ExitListEntry& listed, ExitParameters& parameters)
{
    if (listed.tooLong) {
        exitFailure(block, LineFault::ExitModule, toNumber(kernel::Error::NotFound));
        return;
    }
    const auto module = kernel::Module::load(listed.module);
    if (!module) {
        exitFailure(block, LineFault::ExitModule, toNumber(module.error()));
        return;
    }
    const auto procedure = module->entry<FaxExitProcedure>(listed.procedure);
    if (!procedure) {
        exitFailure(block, LineFault::ExitProcedure, toNumber(procedure.error()));
        return;
    }
    const std::string directory = textAt(block.bytes, fcb::kFileDirectory);
    const std::string id = textAt(block.bytes, fcb::kId);
    std::string number = textAt(block.bytes, fcb::kFirstDocument);
    const u16 count = wordAt(block.bytes, fcb::kDocumentCount);
    for (u16 i = 0; i < count && parameters.continueFlag == 1; ++i) {
        FaxDocEntry entry{};
        if (const FileCode read = readDocEntry(entry, number, directory, id); read != FileCode::Ok) {
            exitFailure(block, LineFault::ExitEntry, toNumber(read));
            break;
        }
        setWord(block.bytes, fcb::kCurrentDocument, static_cast<u16>(std::atoi(number.c_str())));
        parameters.entry = &entry;
        (*procedure)(&block);
        parameters.entry = nullptr;
        // A damaged entry, or one whose number an exit changed, must not make a file of another name.
        (void)rewriteDocEntry(entry, number, directory, id);
        number = textAt(entry.bytes, entry::kNext);
    }
    parameters.entry = nullptr;
    parameters.closing = 1;
    (*procedure)(&block);
}

} // namespace

std::vector<ExitListEntry> parseExitList(std::string_view text)
{
    std::vector<std::string> tokens;
    for (size_t at = 0; at < text.size();) {
        if (isBlank(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        tokens.emplace_back(text.substr(at, end - at));
        at = end;
    }
    std::vector<ExitListEntry> entries;
    for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
        ExitListEntry entry{tokens[i], tokens[i + 1]};
        entry.tooLong = entry.module.size() > kLongestModule || entry.procedure.size() > kLongestProcedure ||
                        entry.module.find('\0') != std::string::npos ||
                        entry.procedure.find('\0') != std::string::npos;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void runExitList(FaxControlBlock& block, std::string_view listName, std::string_view listDirectory)
{
    const auto text = readListText(std::string{listDirectory} + "\\" + std::string{listName});
    if (!text)
        return;
    for (const ExitListEntry& listed : parseExitList(*text)) {
        ExitParameters parameters;
        setExitParameters(block, &parameters);
        runEntry(block, listed, parameters);
    }
    // No file of the fax may keep an address of this process.
    setExitParameters(block, nullptr);
}

} // namespace lumaris::fax
