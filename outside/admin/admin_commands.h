// The groups of commands below `lumaris admin`. A command runs only when the machine exists.
#pragma once

#include "outside/admin/command.h"

namespace lumaris::admin {

std::span<const Command> machineCommands();
std::span<const Command> databaseCommands();
std::span<const Command> baseCommands();
std::span<const Command> userCommands();
std::span<const Command> officeCommands();
std::span<const Command> deviceCommands();
std::span<const Command> storageCommands();
std::span<const Command> definitionCommands();
std::span<const Command> opticalCommands();

/// `lumaris admin migration ...`
int migrationCommand(const Arguments& arguments);
/// `lumaris admin volume list` and `add`, which the object server keeps.
int listVolumes(const Arguments& arguments);
int addVolume(const Arguments& arguments);

} // namespace lumaris::admin
