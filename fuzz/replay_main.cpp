// NAME_fuzz PATH...: feeds the target each file, and each file of each directory. Every input is also
// fed cut short at a number of places, and the empty input always is.
#include "fuzz/target.h"
#include "tests/support/isolation.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lumaris;

void replay(const fs::path& file)
{
    constexpr size_t kCuts = 16;
    std::cout << file.string() << std::endl;
    std::ifstream stream{file, std::ios::binary};
    const std::vector<char> input{std::istreambuf_iterator<char>{stream}, {}};
    for (size_t cut = kCuts; cut > 0; --cut) {
        // A copy of its own, so that the sanitizer sees a read past the end.
        const std::vector<u8> part(input.data(), input.data() + input.size() * cut / kCuts);
        fuzz::feed(part);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = fs::absolute(argv[i]);
        if (fs::is_directory(path))
            files.insert(files.end(), fs::directory_iterator{path}, {});
        else if (fs::exists(path))
            files.push_back(path);
    }
    return test::runIsolated([&] {
        fuzz::feed({});
        for (const fs::path& file : files)
            replay(file);
        return EXIT_SUCCESS;
    });
}
