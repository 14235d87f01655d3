#include "setup/tools/text_lines.h"

#include "platform/kernel/file.h"

#include <iostream>

namespace lumaris::setup {

std::optional<std::vector<std::string>> readPieces(std::string_view path)
{
    const auto contents = kernel::readWholeFile(path);
    if (!contents)
        return std::nullopt;
    std::vector<std::string> pieces;
    const std::string_view text = *contents;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t length =
            std::min(end == std::string_view::npos ? text.size() - at : end + 1 - at, kLinePiece);
        pieces.emplace_back(text.substr(at, length));
        at += length;
    }
    return pieces;
}

bool NewTextFile::close()
{
    const kernel::Error error = kernel::writeWholeFile(path_, text_);
    if (failed(error))
        std::cerr << "Cannot write " << path_ << ": " << kernel::describe(error) << '\n';
    return !failed(error);
}

int notEnoughArguments()
{
    std::cout << "Not enough arguments\n";
    return kRefused;
}

} // namespace lumaris::setup
