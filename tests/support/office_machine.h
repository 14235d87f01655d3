// A temporary machine for desktop tests that store objects (target lumaris-office-machine): the object
// server runs, and the process is logged on as kAdmin to a furnished office. office.h has the routines
// that fill the office further, and store_machine.h those for the objects.
//
//     class NoteTest : public test::OfficeMachine {};
#pragma once

#include "tests/support/desktop_machine.h"
#include "tests/support/store_machine.h"

namespace lumaris::test {

/// A document that owns a stored object.
inline ItemId makeDocumentFor(HOBJ hObj, oim::ClassId classId, Values values = {})
{
    values.emplace_back(oim::kAttrObject, std::to_string(hObj));
    return makeDocument(classId, values);
}

class OfficeMachine : public StoreMachine {
protected:
    void SetUp() override
    {
        StoreMachine::SetUp();
        office = openOffice();
    }

    Office office;
};

} // namespace lumaris::test
