// An installation's module with two index exits, which tell themselves apart by the group they choose.
#include "desktop/forms/exit_record.h"

using lumaris::ExitRecord;
using lumaris::u16;

extern "C" u16 IndexExit(lumaris::win::Window, ExitRecord, u16& usDocumentGroup, u16&)
{
    usDocumentGroup = 1;
    return 0;
}

extern "C" u16 SecondIndexExit(lumaris::win::Window, ExitRecord, u16& usDocumentGroup, u16&)
{
    usDocumentGroup = 2;
    return 0;
}
