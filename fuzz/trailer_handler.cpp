/*
 * Feeds each input to the shared handler exercise under kModcaClass.
 */
#include "fuzz/stored_document.h"
#include "fuzz/target.h"

void lumaris::fuzz::feed(Bytes input)
{
    feedHandler(kModcaClass, input);
}
