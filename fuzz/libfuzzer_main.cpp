// Hands the target to libFuzzer, inside a temporary machine.
#include "fuzz/target.h"
#include "tests/support/isolation.h"

#include <filesystem>

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*test)(const lumaris::u8*, size_t));

int main(int argc, char** argv)
{
    using namespace lumaris;
    const auto start = std::filesystem::current_path();
    return test::runIsolated([&] {
        // The command line's paths are relative to where the program was started.
        std::filesystem::current_path(start);
        return LLVMFuzzerRunDriver(&argc, &argv, [](const u8* data, size_t size) {
            fuzz::feed({data, size});
            return 0;
        });
    });
}
