// A unit of measure known by its code alone, as the conversions take it.
#ifndef TESTS_SUPPORT_UNIT_ROWS_H
#define TESTS_SUPPORT_UNIT_ROWS_H

#include <cstdio>
#include <cstring>

#include "unitrecs.h"

namespace testco {

inline StunitdRec unit_named(const char *code)
{
    StunitdRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.unit_code, sizeof r.unit_code, "%s", code);
    return r;
}

}  // namespace testco

#endif
