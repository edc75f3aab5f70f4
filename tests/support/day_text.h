// A date text ("dd/mm/yy") some days from today, for rows whose dates a
// case places around the day it runs.
#ifndef TESTS_SUPPORT_DAY_TEXT_H
#define TESTS_SUPPORT_DAY_TEXT_H

#include <string>

#include "defs.h"
#include "korel.h"

namespace testco {

inline std::string day_text(int days_from_today)
{
    gettime();
    char text[10];
    datconv(text, datchk(Getsysdate()) + days_from_today);
    return text;
}

}  // namespace testco

#endif
