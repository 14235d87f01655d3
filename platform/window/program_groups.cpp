// A group is one value of the user profile: four texts for each program, each ended by a NUL.
#include "platform/window/program_groups.h"

#include "platform/kernel/profile.h"
#include "platform/window/core/state.h"

#include <sstream>

namespace lumaris::win {

namespace {

constexpr std::string_view kApplication = "Program groups";
constexpr std::array kFields{&ProgramEntry::title, &ProgramEntry::path, &ProgramEntry::parameters,
                             &ProgramEntry::directory};

} // namespace

std::optional<std::vector<ProgramEntry>> readProgramGroup(std::string_view group)
{
    const auto value = kernel::Profile::user().read(kApplication, group);
    if (!value && value.error() != kernel::Error::KeyNotFound) {
        core::setLastError(Error::ProfileFailure);
        return std::nullopt;
    }
    std::vector<ProgramEntry> programs;
    std::istringstream texts{value.valueOr({})};
    while (texts.peek() != std::istringstream::traits_type::eof()) {
        ProgramEntry& program = programs.emplace_back();
        for (const auto field : kFields)
            std::getline(texts, program.*field, '\0');
    }
    return programs;
}

bool writeProgramGroup(std::string_view group, const std::vector<ProgramEntry>& programs)
{
    std::string value;
    for (const ProgramEntry& program : programs) {
        for (const auto field : kFields)
            value.append((program.*field).c_str()).push_back('\0');
    }
    const bool written = !failed(kernel::Profile::user().write(kApplication, group, value));
    if (!written)
        core::setLastError(Error::ProfileFailure);
    return written;
}

} // namespace lumaris::win
