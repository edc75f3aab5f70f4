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
    if (messages == -1) fpopmsg(popup);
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

namespace {

// A headless run whose scripted keys are spent, or an unattended one, has
// nobody to answer a question.
bool nobody_answers() { return korel_clauto_enabled() || (scr_headless() && scr_script_left() == 0); }

} // namespace

extern "C" {

int CbPostingMethodScreen(const char *date, const char *period, const char *year)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("sl", "cb_posting_method", 0);
    openform("post_method_cb");
    char choice[8] = "";
    getinitval("post_method_cb", "batch_or_item", choice, sizeof choice);
    putfield("post_method_cb", "year", year);
    putfield("post_method_cb", "period", period);
    putfield("post_method_cb", "tran_date", date);
    for (;;) {
        fkeys(FnKeyLegend("9", (const char *)nullptr), "");
        allowkey(9, SK_RETURN, 0);
        WRecordSourceLocation("VALIDGET", "entrychecks", __LINE__);
        getfield("batch_or_item", "U1", choice);
        if (choice[0] == 'B' || choice[0] == 'I') break;
        // The question has no way out but an answer; where nobody can give
        // one the run ends rather than wait or guess.
        if (nobody_answers()) aborterr(fmsg("no_posting_method", 0));
        fpopmsg("must_be_B_or_I");
    }
    fkeys("", "");
    allowkey(0);
    closform("post_method_cb");
    restapp(app);
    return choice[0] == 'B' ? -1 : 0;
}

} // extern "C"
