// The normalisers of parameter entry.
#include "paramentry.h"

#include "korel.h"

extern "C" void NormaliseDateText(char *text)
{
    int day = valdat(text);
    numdat(text, day < 0 ? 0 : day, "/224E   ");
}
