// A temporary machine as the desktop finds it after the set-up (target lumaris-desktop-machine): the
// services run, and the process is logged on as ADMIN to a database with a small office in it.
//
//     class NoteTest : public test::DesktopMachine {};
//
// A benchmark or a helper process calls openOffice() on a machine that it has started itself.
#pragma once

#include "outside/item-manager/records.h"
#include "tests/support/base_machine.h"

#include <map>

namespace lumaris::test {

/// Both users have the password kPassword. ADMIN has the higher rights; CLERK is a restricted user.
inline constexpr u16 kAdmin = 2;
inline constexpr u16 kClerk = 3;
inline constexpr const char* kPassword = "secret";

struct Office {
    oim::ClassId pendingClass = 0; ///< "Unindexed", with `source`
    oim::ClassId blockedClass = 0; ///< "New folder"
    oim::ClassId resultClass = 0;  ///< "Search result"
    oim::ClassId spareClass = 0;   ///< "Personal list"
    oim::ClassId invoice = 0; ///< "INVOICE" (INV): number (its key), supplier, amount, copies, due, received
    oim::ClassId letter = 0;  ///< "LETTER" (LET): supplier (its key), due

    oim::AttrId source = 0;   ///< a text of 9
    oim::AttrId number = 0;   ///< a text of 1 to 12
    oim::AttrId supplier = 0; ///< a text of 1 to 30
    oim::AttrId amount = 0;   ///< a real
    oim::AttrId copies = 0;   ///< an integer from 1 to 99
    oim::AttrId due = 0;      ///< a date
    oim::AttrId received = 0; ///< a time

    ItemId inbox;    ///< "ADMIN Inbox", for ADMIN alone
    ItemId checking; ///< "Checking" and "Payment", for everybody
    ItemId payment;
    oim::WorkflowId workflow = 0; ///< "Invoices": checking, then payment
};

/// Creates and fills the database, and logs on. Like the routines below, it throws when a call fails.
Office openOffice();

void logOnAs(u16 userNumber);

/// In the item manager's form.
using Values = std::map<oim::AttrId, std::string>;

ItemId makeDocument(oim::ClassId classId, const Values& values = {});
ItemId makeFolder(oim::ClassId classId, const Values& values = {});
void addToWorkbasket(const ItemId& workbasket, const ItemId& item);

/// The attributes of its class that have a value.
Values storedValues(const ItemId& item);
/// Empty when it is in none.
ItemId workbasketOf(const ItemId& item);

/// Writes a value of SH_National, which starts as month-day-year with "-", a 12-hour clock and "1,234.5".
void setNational(std::string_view key, std::string_view value);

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
