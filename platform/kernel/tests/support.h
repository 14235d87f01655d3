/*
 * Gathers the headers these tests share and makes failed checks print an Error as number and
 * description.
 */
#pragma once

#include "platform/kernel/error.h"
#include "tests/support/eventually.h"
#include "tests/support/helper_process.h"
#include "tests/support/isolation.h"

#include <gmock/gmock.h>

namespace lumaris::kernel {

// GoogleTest finds this through the namespace of Error, so it has to stay there.
inline void PrintTo(Error error, std::ostream* out)
{
    *out << toNumber(error) << " (" << describe(error) << ')';
}

} // namespace lumaris::kernel
