// The interest-category browse: the operator picks a category of a table the
// caller has open.
#include <cstdio>

#include "cbbrowse.h"
#include "fieldtext.h"
#include "korel.h"
#include "ledgerxref.h"
#include "slrecs.h"
#include "typedrow.h"

namespace {

constexpr int kKeyLength = 12;
// The size of the field less its terminator.
constexpr int kCodeWidth = sizeof(IntcatRec::category) - 1;

void show_category(char *target, const char *row)
{
    const IntcatRec r = typedrow::record_of<IntcatRec>(row);
    // The limit of 12 is the column's width of 11 plus the terminator; the code itself is cut or
    // padded to three characters.
    std::snprintf(target, 12, "%-3.3s", r.category);
}

void show_latitude(char *target, const char *row)
{
    const IntcatRec r = typedrow::record_of<IntcatRec>(row);
    std::snprintf(target, 9, "%8d", r.latitude_days);
}

} // namespace

extern "C" void InterestCategoryBrowse(char *category, int handle)
{
    IntcatRec row{};
    char start[kKeyLength + 1];
    fieldtext::copy(start, category ? category : "");
    BrTitle(fmsg("interest_cats", 0));
    BrFormat(1, fmsg("category", 0), 'S', 11, 0, row.category, 0);
    brfmtfld(1, show_category);
    BrFormat(2, fmsg("description", 0), 'S', 20, 0, row.description, 0);
    BrFormat(3, fmsg("latitude_days", 0), 'S', 8, 0, &row.latitude_days, 0);
    brfmtfld(3, show_latitude);
    BrNodupl(kCodeWidth);
    char *buffer = reinterpret_cast<char *>(&row);
    // The browse works in row through buffer, so the picked category is read from there. Only key
    // 9 hands it back, and the caller's buffer needs kCodeWidth + 1 bytes; any other ending leaves
    // it unchanged.
    if (browse(3, handle, start, kKeyLength, 1, buffer, sizeof row) == 9 && category)
        fieldtext::copy(category, kCodeWidth + 1, row.category);
}
