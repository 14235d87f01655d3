// A machine with a working directory in which the tests run cxwrite and cxread, and the files they use.
#pragma once

#include "platform/kernel/directory.h"
#include "platform/kernel/drive.h"
#include "platform/kernel/file.h"
#include "tests/support/base_machine.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <algorithm>

namespace lumaris::test {

class InterchangeMachine : public BaseMachine {
public:
    void SetUp() override
    {
        BaseMachine::SetUp();
        ASSERT_EQ(kernel::makeDirectories(path("")), kernel::Error::None);
    }

    static std::string hostDirectory() { return scratchDirectory() + "/work"; }
    static std::string path(const std::string& name)
    {
        return kernel::pathFromHost(hostDirectory() + "/" + name);
    }

    static void write(const std::string& name, std::string_view contents)
    {
        ASSERT_EQ(kernel::writeWholeFile(path(name), contents), kernel::Error::None) << name;
    }
    static std::string read(const std::string& name)
    {
        return kernel::readWholeFile(path(name)).valueOr("<none>");
    }
    static bool exists(const std::string& name) { return kernel::pathExists(path(name)); }

    /// The names in the working directory, sorted.
    static std::vector<std::string> names()
    {
        auto names = kernel::listDirectory(path("")).valueOr({});
        std::sort(names.begin(), names.end());
        return names;
    }

    /// In the working directory, or in a directory below it.
    static Outcome program(const std::string& name, const kernel::Arguments& arguments,
                           const std::vector<std::string>& environment = {}, const std::string& below = {})
    {
        const std::string directory = below.empty() ? hostDirectory() : hostDirectory() + "/" + below;
        return run(name, arguments, {.directory = directory, .environment = environment});
    }
};

/// Bytes that differ from one image to the next.
inline std::string imageBytes(size_t size, u8 seed)
{
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return image;
}

} // namespace lumaris::test
