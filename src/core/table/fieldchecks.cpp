// The standard checks of entered fields: a refusal is reported by
// ValidationError as the flags ask.
#include "generic.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "textring.h"

namespace {

using fieldtext::blank;

// Gives the checks their common result: 1 with nothing reported and *fieldno left alone, or 0 once
// ValidationError has dealt with the refusal.
int check_result(bool accepted, const char *id, const char *field, const char *field2,
                 int *fieldno, int flags)
{
    if (accepted) return 1;
    ValidationError(id, field, field2, fieldno, flags);
    return 0;
}

} // namespace

extern "C" {

// ---- entry checks ----

void ValidationError(const char *id, const char *field, const char *field2, int *fieldno, int flags)
{
    if (!(flags & CHECK_QUIET)) {
        if (flags & CHECK_POPLIST) {
            poplist(field ? field : "", fmsg("press_label", getlabel(SK_RETURN)));
        } else {
            // At most 18 characters of the id, the two of the suffix and the terminator make 21
            // bytes, so the suffix is not cut off.
            char message_id[24];
            if (!blank(field)) {
                std::snprintf(message_id, sizeof message_id, "%.18s_p", id);
                fpopmsg(message_id, ColumnCaption(field));
            } else {
                std::snprintf(message_id, sizeof message_id, "%.18s_n", id);
                fpopmsg(message_id);
            }
        }
    }
    // Set under CHECK_QUIET as well; field2 takes precedence unless it is blank.
    if (fieldno) *fieldno = getfieldno(blank(field2) ? field : field2, 0);
}

int CheckYesNo(char *entry, const char *field, const char *field2, int *fieldno, int flags)
{
    bool accepted = std::strpbrk(entry, "YyNn") != nullptr || (blank(entry) && (flags & CHECK_BLANK_OK));
    // Upcased in the caller's buffer, which must be writable; a refused entry stays as typed.
    if (accepted) s_upcase(entry);
    return check_result(accepted, "invalid_yes", field, field2, fieldno, flags);
}

int CheckDate(int day, const char *field, const char *field2, int *fieldno, int flags)
{
    // Day 0 stands for no date and needs CHECK_BLANK_OK; a negative day is refused whatever the
    // flags.
    bool accepted = day > 0 || (day == 0 && (flags & CHECK_BLANK_OK));
    return check_result(accepted, "invalid_date", field, field2, fieldno, flags);
}

int CheckRange(const char *from, const char *to, const char *field, const char *field2,
               int *fieldno, int flags)
{
    // A blank upper bound leaves the range open, and equal bounds pass.
    bool accepted = blank(to) || _scomp(from, to) <= 0;
    return check_result(accepted, "invalid_range", field, field2, fieldno, flags);
}

int CheckDateRange(int from, int to, const char *field, const char *field2, int *fieldno,
                   int flags)
{
    // From 500 to 0 passes as an open range; from 500 to 499 is refused.
    return check_result(to == 0 || to >= from, "invalid_date_range", field, field2, fieldno, flags);
}

int InTextRange(const char *from, const char *to, const char *value)
{
    return _scomp(value, from) >= 0 && (blank(to) || _scomp(value, to) <= 0) ? 1 : 0;
}

int IntInRange(int from, int to, int value)
{
    // Both bounds are inclusive, and 0 as the upper one means no limit: from 5 to 0 accepts 900.
    return value >= from && (to == 0 || value <= to) ? 1 : 0;
}

int ConfirmPopList(const char *text)
{
    allowkey(1, 9, 0);
    int key = poplist(text, FnKeyLegend("f1_abandon", "9", nullptr));
    // Any other key that poplist returns counts as a no.
    return key == 9 ? 1 : 0;
}

} // extern "C"
