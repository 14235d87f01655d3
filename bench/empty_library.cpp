#include "bench/empty_library.h"

lumaris::u16 lumaris::bench::doNothing(u16 /*size*/, u16 /*event*/, const void* /*data*/, u32 /*flags*/)
{
    return 0;
}
