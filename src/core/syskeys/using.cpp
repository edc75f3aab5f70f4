// Feature predicates over the installed customisation projects.
#include <cstdlib>
#include <cstring>

#include "defs.h"
#include "korel.h"
#include "scopes.h"
#include "syskeys.h"

extern "C" {

// "DA0370" asks project 370; the status word is the caller's again afterwards.
int IsDaSwitchOn(const char *name, int ignored)
{
    KeepStatus keep;
    char digits[5] = "";
    if (name && std::strlen(name) > 2) std::strncpy(digits, name + 2, 4);
    return IsProjectInstalled(std::atoi(digits));
}

// The switch predicates themselves are generated (using_data.cpp).

}
