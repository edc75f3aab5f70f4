// Entry "po:pogenord1": the order-load job.
#include "pogenord1.h"
#include "korel.h"

extern "C" void pogenord1(void)
{
    finish(0);
}
