// Small checks of entered texts and the end of a run on a database error.
// The checks look at the caller's text in place: any length, any bytes.
#include "general.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"

namespace {

std::string without_trailing_blanks(const char *text) { return fieldtext::trimmed(text); }

int refuse(int messages, const char *popup)
{
    if (messages == -1) fpopmsg(popup, (const char *)nullptr);
    return 0;
}

} // namespace

extern "C" {

int IsValidBatchNo(const char *batch, int messages)
{
    const std::string text = without_trailing_blanks(batch);
    if (text.empty()) return refuse(messages, "invalid_batch_no");
    for (unsigned char c : text)
        if (!(std::isalnum(c) && c < 0x80) && c != '_') return refuse(messages, "invalid_batch_no");
    return 1;
}

int IsValidIban(const char *iban, int messages)
{
    const std::string text = without_trailing_blanks(iban);
    return text.find(' ') == std::string::npos ? 1 : refuse(messages, "invalid_iban");
}

int IsDatabaseUsable(const char *name, int messages)
{
    const std::string text = without_trailing_blanks(name);
    if (text.empty() || text.back() == '!') return -1;
    return refuse(messages, "bad_database");
}

void AbortOnSqlError(int status)
{
    if (status == 0) return;
    const char *id = status == -8   ? "lock_encountered"
                     : status == -3 ? "integrity_violation"
                     : status == -2 ? "syntax_error"
                                    : "unknown_error";
    aborterr(fmsg(id, 0));
}

} // extern "C"
