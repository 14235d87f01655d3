// What differs between the two MO:DCA handlers in the code that they share.
#pragma once

#include "base/utility/call.h"

namespace lumaris::access {

struct Dialect {
    u16 interchangeSet; ///< As the data-stream library is told it.

    Routine validateData;
    Routine adjustValues;
    Routine setPageInformation;

    Routine createCompletion;
    Routine cleanUpCreate;
    Routine exitRoutine;
};

} // namespace lumaris::access
