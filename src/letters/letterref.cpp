// The letter reference an invoice carries: a 16-character field whose every
// other character is the reference.
#include "letters_services.h"

extern "C" void EveryOtherChar(char *out, const char *field)
{
    int n = 0;
    for (int i = 0; field && field[i] && n < 8; i += 2) {
        out[n++] = field[i];
        if (!field[i + 1]) break;
    }
    out[n] = '\0';
}
