// Years and periods of the system-key layer.
#include "general.h"

#include "korel.h"

extern "C" int FourDigitYear(int year)
{
    fixyear(&year);
    return year;
}
