// A configuration of SANE for its test device alone, for tests and measurements that scan through it.
#pragma once

#include "tests/support/isolation.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace lumaris::test {

/// Where the configuration lies, for SANE_CONFIG_DIR; in the scratch directory.
inline std::string saneConfigDirectory()
{
    return scratchDirectory() + "/sane";
}

/// The test device with the shipped settings, but for its picture: the colour pattern, which shows every
/// mistake of place.
inline void configureSane()
{
    std::filesystem::create_directories(saneConfigDirectory());
    std::ofstream{saneConfigDirectory() + "/dll.conf"} << "test\n";
    std::ifstream shipped{"/etc/sane.d/test.conf"};
    std::ofstream config{saneConfigDirectory() + "/test.conf"};
    for (std::string line; std::getline(shipped, line);)
        if (!line.starts_with("test-picture"))
            config << line << '\n';
    config << "test-picture \"Color pattern\"\n";
}

} // namespace lumaris::test
