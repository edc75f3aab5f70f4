// Small services of the nominal library for programs that handle nominal
// codes: segment lengths of the three code structures, a shared validation
// context for the current company, dates, a results window and run-wide
// flags kept for callers. Values read from system keys are cached per run.
#include "nlutils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "nlgeneral.h"
#include "nlrecs.h"
#include "ponl.h"
#include "runstate.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::trimmed;

// Keeps per-run state for nominal programs and answers small questions from it: segment lengths,
// cost centre and account widths, currencies, dates and flags. The functions that need the
// validation context reach it through NlValShared(3), which opens it on first need, so no explicit
// open has to come first. The segment functions share one helper that parses a system key and then
// answers from its cache. forget, registered with the run state, closes the context and puts the
// caches and flags back to their starting values.
struct Lengths {
    int l[5] = {};
};
ReadOncePerRun<Lengths> account_lengths, cost_centre_lengths, code_lengths;

// Stays 2 until NlBaseCurrencyDecimals is called with reload 1.
int decimals = 2;
// Holds an open context only while shared_open is true.
NlValCtx shared;
bool shared_open = false;
bool new_record_notice = false;
int flag1 = 0, flag2 = 0, flag3 = 0;
// Sized for "dd/mm/yy" and "yymmdd" with their terminators; the next call overwrites a returned
// date.
char date_from[9], date_to[7];

void forget()
{
    account_lengths.forget();
    cost_centre_lengths.forget();
    code_lengths.forget();
    decimals = 2;
    if (shared_open) NlValClose(&shared);
    shared_open = false;
    new_record_notice = false;
    flag1 = flag2 = flag3 = 0;
}
// The variable exists so that the registration runs as an initializer while the program starts.
const int registered = RegisterRunState(forget);

// Segments count from 0 to 4, and an index outside that range gives 0 instead of reading past the
// array.
int segment(ReadOncePerRun<Lengths> &cache, const char *key, int i)
{
    const Lengths *lengths = cache.get([key](Lengths *out) { ParseCodeStructure(GetSysKey(key, "00"), out->l); });
    return i >= 0 && i < 5 ? lengths->l[i] : 0;
}

// Printed width of a structure key (section "01"): digits summed, each '-'
// one, up to the first blank.
int key_width(const char *key)
{
    // Each digit is a length of its own: "4-3" gives 4 + 1 + 3 = 8, while "12" gives 3, not
    // twelve.
    int width = 0;
    for (const char *p = GetSysKey(key, "01"); *p && *p != ' '; ++p)
        width += *p == '-' ? 1 : (*p >= '0' && *p <= '9' ? *p - '0' : 0);
    return width;
}

// The text padded with blanks to at least width characters.
std::string printed_field(const char *text, size_t width)
{
    // Null becomes all blanks and longer text is not cut. The padding lets the date functions read
    // at fixed offsets in a short text.
    std::string t = text ? text : "";
    if (t.size() < width) t.append(width - t.size(), ' ');
    return t;
}

NlValCtx *open_shared()
{
    // The old context must be closed before the memset, which would wipe what NlValClose works on.
    if (shared_open) NlValClose(&shared);
    std::memset(&shared, 0, sizeof shared);
    // Starts at -1 so that the close below is skipped when no handle was set.
    int sysdir = -1;
    AOpen("sysdir.m", "sysdir.m", DBI_MODE_ENQUIRY, 0, &sysdir, 0, 0);
    NlValOpen(sysdir, &shared, 0);
    if (sysdir >= 0) dbi_close(sysdir, 0);
    shared_open = true;
    return &shared;
}

}  // namespace

extern "C" {

int NlAccountSegmentLength(int i) { return segment(account_lengths, "NLACSTR", i); }
int NlCostCentreSegmentLength(int i) { return segment(cost_centre_lengths, "NLCCSTR", i); }
int NlCodeSegmentLength(int i) { return segment(code_lengths, "NLCODESTR", i); }

int NlValSharedCostCentreWidth(void) { return NlValShared(3)->cc_width; }
int NlValSharedAccountWidth(void) { return NlValShared(3)->ac_width; }

// The code holds the cost centre, one separator and the account. With widths 3 and 4, "100-2000"
// gives "100" and "2000". Both results are padded with blanks, and both buffers need 17 bytes.
void NlSplitCostCentreAccount(const char *code, char *account_out, char *cost_centre_out)
{
    const int w1 = key_width("NLACSTR"), w2 = key_width("NLCCSTR");
    const std::string text = code ? code : "";
    const std::string cc = text.substr(0, std::min(text.size(), (size_t)w2));
    // Without the length test, substr would throw on a code that ends before the separator.
    const std::string ac = text.size() > (size_t)w2 + 1 ? text.substr(w2 + 1, w1) : "";
    std::snprintf(cost_centre_out, 17, "%-*.*s", w2, w2, cc.c_str());
    std::snprintf(account_out, 17, "%-*.*s", w1, w1, ac.c_str());
}

// Lengths 3, 2, 0 give "***-**"; the first zero ends the structure. mask_out must have room for
// all the stars, dashes and the terminator.
void CodeStructureMask(const int *lengths, char *mask_out)
{
    std::string mask;
    for (int i = 0; i < 5 && lengths[i] > 0; ++i) mask += std::string((size_t)lengths[i], '*') + "-";
    if (!mask.empty()) mask.pop_back();
    std::strcpy(mask_out, mask.c_str());
}

// Returns 0 both when the code doesn't fit the structure and when no such row is found.
int NlCostCentreExists(char *code)
{
    int lengths[5] = {};
    ParseCodeStructure(GetSysKey("NLCCSTR", "01"), lengths);
    if (FormatCodeByStructure(code, lengths) != 0) return 0;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-16.16s", code);
    NlcostRec row;
    return FileRead(TABLE_NLCOST, 3, 'D', 1, key, 0, &row, 0) ? 1 : 0;
}

int NlValSharedAccountCurrency(const char *code, char *currency_out)
{
    NlValCtx *ctx = NlValShared(3);
    int lengths[5];
    for (int i = 0; i < 5; ++i) lengths[i] = NlCodeSegmentLength(i);
    return NlAccountCurrency(code, ctx->cc_width, ctx->ac_width, lengths, NlFilesDir(), currency_out) == 0 ? 0 : -1;
}

// Only reload 1 reads the base currency again; other values return the figure kept from the last
// reload.
int NlBaseCurrencyDecimals(int reload)
{
    if (reload != 1) return decimals;
    char currency[8];
    std::snprintf(currency, sizeof currency, "%.3s", GetSysKey("NLBASECURR", "01"));
    const int handle = CeCurrencyHandle(1, 0);
    decimals = CeCurrencyDecimals(handle, currency);
    CeCurrencyHandle(2, 0);
    return decimals;
}

// Mode 1 opens the context afresh, mode 2 closes it and returns null, and any other mode returns
// the open one or opens it. The result points at the one shared object, so a reopen also changes
// it for earlier holders.
NlValCtx *NlValShared(int mode)
{
    if (mode == 1) return open_shared();
    if (mode == 2) {
        if (shared_open) NlValClose(&shared);
        shared_open = false;
        return nullptr;
    }
    return shared_open ? &shared : open_shared();
}

// Returns the previous setting so that a caller can put it back.
int NlValSharedSetPopups(int flag)
{
    NlValCtx *ctx = NlValShared(3);
    const int previous = ctx->popups;
    ctx->popups = flag;
    return previous;
}

int NlValSharedPopups(void) { return NlValShared(3)->popups; }

const char *NlValSharedText(void) { return NlValShared(3)->message; }

void NlValSharedSetText(const char *text)
{
    fieldtext::copy(NlValShared(3)->message, 100, text ? text : "", 99);
}

// Sets only these four options; the context is not reopened. no_create is the reverse of the
// NLAUTO key.
NlValCtx *NlValSharedReset(void)
{
    NlValCtx *ctx = NlValShared(3);
    ctx->no_create = IsSysKeyYes("NLAUTO", "00") ? 0 : 1;
    ctx->short_codes = 0;
    ctx->direct_post_check = 1;
    ctx->popups = 0;
    return ctx;
}

// "240131" becomes "31/01/24"; null gives blanks between the slashes.
const char *DateFromYymmdd(const char *text)
{
    const std::string t = printed_field(text, 6);
    std::snprintf(date_from, sizeof date_from, "%2.2s/%2.2s/%2.2s", t.c_str() + 4, t.c_str() + 2, t.c_str());
    return date_from;
}

// "31/01/24" becomes "240131". The year must have two digits, since only the seventh and eighth
// characters are read for it.
const char *DateToYymmdd(const char *text)
{
    const std::string t = printed_field(text, 8);
    std::snprintf(date_to, sizeof date_to, "%2.2s%2.2s%2.2s", t.c_str() + 6, t.c_str() + 3, t.c_str());
    return date_to;
}

void ShowResults(int argument, ResultsFill fill)
{
    openform("results");
    useform("results");
    int field = 0;
    if (fill) fill(&field, argument);
    newput();
    allowkey(1, 0);
    fkeys(fmsg("f1_continue", (const char *)nullptr), "");
    WRecordSourceLocation("GETKEY", "gen/utils", 578);
    getkey(0);
    closform("results");
    allowkey(0);
}

// The flag pairs each open with one close, so repeating a mode does nothing.
void NewRecordNoticeMode(int mode)
{
    if (mode == 1 && !new_record_notice) {
        OpenNewRecordMessage();
        new_record_notice = true;
    } else if (mode == 2 && new_record_notice) {
        CloseNewRecordMessage();
        new_record_notice = false;
    }
}

void SetNewRecordNotice(int *flag, int value)
{
    if (flag) *flag = value;
    NewRecordNoticeMode(value == -1 ? 1 : 2);
}

void UtilSetFlag1(int value) { flag1 = value; }
int UtilFlag1(void) { return flag1; }
void UtilSetFlag2(int value) { flag2 = value; }
int UtilFlag2(void) { return flag2; }

// Only mode 4 stores the value; any other mode just reads.
int UtilFlag3Mode(int mode, int value)
{
    if (mode == 4) flag3 = value;
    return flag3;
}

void UtilSetFlag3(int value) { UtilFlag3Mode(4, value); }
int UtilFlag3(void) { return UtilFlag3Mode(3, 0); }

}  // extern "C"
