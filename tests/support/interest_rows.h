// Interest categories as a browse reads them, without a table: a row source
// for the headless tests and the terminal program alike. A second row of
// "A01" (key "A01X") is there for the browse to leave out.
#ifndef TESTS_SUPPORT_INTEREST_ROWS_H
#define TESTS_SUPPORT_INTEREST_ROWS_H

#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "defs.h"
#include "slrecs.h"

namespace interestrows {

struct Category {
    const char *key, *description;
    int days;
};

inline const Category kCategories[] = {
    {"A01", "Monthly accounts", 30}, {"A01X", "Monthly again", 31}, {"B02", "Trade customers", 45},
    {"C03", "Overseas", 60}};
constexpr int kCount = sizeof kCategories / sizeof *kCategories;

inline int g_last_index = -1;

inline int read_category(void *, int, int mode, char *key, int index, char *row, int rowlen)
{
    static int at = 0;
    g_last_index = index;
    if (mode == 1) {
        at = 0;
        while (at < kCount && std::string(kCategories[at].key) < key) ++at;
    } else {
        at = mode == 2 ? at + 1 : mode == 3 ? at - 1 : mode == 4 ? 0 : kCount - 1;
    }
    if (at < 0 || at >= kCount) return ENDFILE;
    IntcatRec r{};
    std::snprintf(r.category, sizeof r.category, "%.3s", kCategories[at].key);
    std::snprintf(r.description, sizeof r.description, "%s", kCategories[at].description);
    r.latitude_days = kCategories[at].days;
    std::memset(row, 0, size_t(rowlen));
    std::memcpy(row, &r, std::min(sizeof r, size_t(rowlen)));
    std::snprintf(key, 120, "%s", kCategories[at].key);
    return NOERROR;
}

inline const ScrRowSource kSource = {nullptr, read_category};

} // namespace interestrows

#endif
