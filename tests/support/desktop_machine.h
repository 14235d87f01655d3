// A temporary machine for desktop tests that store no objects (target lumaris-desktop-machine): the
// process is logged on as kAdmin to a furnished office. office.h has the routines that fill it further.
//
//     class QueryTest : public test::DesktopMachine {};
#pragma once

#include "platform/kernel/country.h"
#include "platform/kernel/profile.h"
#include "tests/support/base_machine.h"
#include "tests/support/office.h"

namespace lumaris::test {

/// Writes a value of SH_National, which starts as month-day-year with "-", a 12-hour clock and "1,234.5".
inline void setNational(std::string_view key, std::string_view value)
{
    ASSERT_FALSE(failed(kernel::Profile::user().writeText(kernel::kNationalApplication, key, value)));
}

/// Makes and furnishes the folder database of a machine that has started, and logs on as kAdmin.
inline Office openOffice()
{
    setNational("s2359", "PM");
    createFolderDatabase();
    const Office office = furnishOffice();
    logOnAs(kAdmin);
    return office;
}

class DesktopMachine : public BaseMachine {
protected:
    void SetUp() override
    {
        BaseMachine::SetUp();
        office = openOffice();
    }

    Office office;
};

} // namespace lumaris::test
