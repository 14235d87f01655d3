// LM2CDMSG: the texts of the coded-data library's codes. %1 and %2 are the status block's two inserts;
// the layer that failed and its code are added after the text.
#include "platform/kernel/module.h"

namespace lumaris::coded {
namespace {

constexpr kernel::NumberedText kTexts[] = {
    {1, "The coded-data function ended with an error for which there is no text."},
    {2, "A name or a list of file patterns is too long."},
    {3, "No content class is set up for coded data."},
    {10, "There is not enough memory for the coded-data function."},
    {11, "The coded-data class %1 is not in the class profile, or it packs its files in another way."},
    {12, "The program of the coded-data class cannot be found or started."},
    {13, "The file or object does not hold a packed coded-data document that this version can read."},
    {14, "No content class is set up for the conversion of this coded-data class."},
    {15, "The storing of the coded-data document was cancelled."},
    {16, "The texts of the coded-data library cannot be loaded."},
    {101, "The coded-data class profile cannot be found in the current directory or along the path."},
    {104, "The coded-data class profile cannot be opened."},
    {107, "The coded-data class profile cannot be closed."},
    {108, "Line %1 of the coded-data class profile is not a valid class line."},
    {120, "The name of the file is not valid."},
    {121, "The packed file cannot be found."},
    {122, "The output file already exists."},
    {123, "The output file cannot be created."},
    {124, "The packed file cannot be opened."},
    {125, "The packed file cannot be read."},
    {126, "The coded-data document could not be written to the file."},
    {127, "The file cannot be closed."},
    {140, "The object does not exist."},
    {143, "The storage target of the document cannot be found, or a service call failed."},
    {144, "The object cannot be opened."},
    {145, "The object cannot be read."},
    {146, "The coded-data document could not be written into the object."},
    {147, "The object cannot be closed."},
    {160, "A member file name is not valid, or it leads out of its directory."},
    {161, "No file of the coded-data document was found, or a member file has disappeared."},
    {162, "A member file to be created already exists."},
    {163, "A directory or file cannot be created."},
    {164, "A member file cannot be opened."},
    {165, "A member file cannot be read."},
    {166, "A member file cannot be written."},
    {167, "A member file cannot be closed."},
    {169, "The files of the coded-data document, or of the input, cannot be searched."},
    {170, "The temporary directory cannot be removed."},
    {171, "The document cannot be converted."},
    {172, "The document cannot be stored as an object of its content class."},
    {173, "The document cannot be copied into the volume."},
    {174, "A member file of the document is missing where it was recorded, or is of the wrong type."},
};

} // namespace

extern "C" kernel::StringTable ModuleStrings()
{
    return kTexts;
}

} // namespace lumaris::coded
