// LM2EFPRC: the texts of the exits' boxes. Rules-file messages take the file as %1 and the line as %2.
#include "platform/kernel/module.h"

namespace lumaris::coded {
namespace {

// Texts are found by their number, which must agree with the constants of the code that reports
// them. Where %3 and %4 occur they are the names at fault: an unknown attribute Amount of the
// class Invoice gives "the class Invoice has no attribute Amount". From 110 on, %1 and %2 have
// their own meaning for each message. 1000 is the title of the boxes, while 1001 and 1002 are no
// messages but the source words that a FIELDCOPY line may use.
constexpr kernel::NumberedText kTexts[] = {
    {2, "There is not enough memory for the index rules."},
    {10, "The index rules %1 cannot be found in the current directory or along DPATH."},
    {11, "The index rules %1 cannot be read."},
    {12, "Line %2 of %1: there is no command %3."},
    {13, "Line %2 of %1: there is text after the last field."},
    {14, "Line %2 of %1: the class is missing."},
    {15, "Line %2 of %1: there is no class %3."},
    {16, "Line %2 of %1: the attribute is missing."},
    {17, "Line %2 of %1: the class %4 has no attribute %3."},
    {18, "Line %2 of %1: the value is missing."},
    {19, "Line %2 of %1: the source is missing."},
    {20, "Line %2 of %1: the class %4 has no source %3."},
    {21, "Line %2 of %1: the target is missing."},
    {22, "Line %2 of %1: the class %4 has no target %3."},
    {23, "Line %2 of %1: the workbasket is missing."},
    {24, "Line %2 of %1: there is no workbasket %3."},
    {25, "Line %2 of %1: no workflow or workbasket follows."},
    {26, "Line %2 of %1: there is no workflow or workbasket %3."},
    {110, "The value of %1 cannot be read."},
    {121, "The value of %1 cannot be changed in the class %2. It has been put back."},
    {122, "The locked value cannot be read."},
    {130, "The trigger kind %1 is unknown."},
    {131, "The item cannot be described."},
    {132, "The item cannot be sent to %1."},
    {1000, "Index rules"},
    {1001, "CREATION_TIME"},
    {1002, "CREATION_DATE"},
};

} // namespace

// Exported under its plain C name. The table has static storage, so it lasts beyond the call.
extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

} // namespace lumaris::coded
