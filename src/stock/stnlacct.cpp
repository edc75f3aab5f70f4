// The nominal account of each leg of a stock posting: the item's account or
// the movement's system key, with its wildcards filled from the analysis
// sources of the movement, so one account pattern serves many departments
// and warehouses.
#include "stpost.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "codestruct.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "nlrecs.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// What the wildcards of an account may be filled from, kept for the whole run: the setters below
// store it before StNlApplyAnalysis reads it. has_cost_centre tells a null cost centre from an
// empty one, and works_set does the same for the works texts.
struct Sources {
    std::string anal_a, anal_b, anal_c, warehouse, cost_centre, module;
    bool has_cost_centre = false;
    bool cost_centre_flag = false;
    std::string works[5];
    bool works_set[5] = {false, false, false, false, false};
};
Sources g;

// Registered as run state, so sources left by one run don't fill the accounts of another.
void forget() { g = Sources{}; }
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

// A blank or non-numeric key gives 0, and the callers take 0 as no segment and skip that source.
int key_number(const char *name) { return std::atoi(GetSysKeyText(name)); }

// The account names a code of the nominal code table itself.
bool is_nominal_code(const std::string &account)
{
    const int h = FileHandle(TABLE_NLCODE, 3);
    if (h < 0) return false;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, account.c_str());
    NlcodeRec code;
    std::memset(&code, 0, sizeof code);
    // A failed direct read leaves the position at the account: the next row
    // is the first code at or after it.
    if (ARead(h, DBI_READ_D, key, 1, 0, &code, sizeof code) < 0 &&
        ARead(h, DBI_READ_N, key, 1, 0, &code, sizeof code) < 0)
        return false;
    // The second read may have landed on a later code, so the match has to be confirmed here;
    // without it any account sorting before an existing code would pass as complete.
    return trimmed(code.short_code, 10) == trimmed(account.c_str());
}

// Where segment n of account begins; null when the account has fewer.
char *segment_start(int n, char *account)
{
    if (!account || n < 1) return nullptr;
    char *a = account;
    for (int skip = n - 1; skip > 0 && *a; ++a)
        if (*a == '-') --skip;
    return n > 1 && a > account && a[-1] != '-' ? nullptr : a;
}

// Account text in a buffer that may grow to 31 characters.
struct Work {
    char text[32];
};

}  // namespace

extern "C" {

void StNlFillSegment(int n, char *account, const char *source)
{
    char *a = segment_start(n, account);
    if (!a || !source) return;   // fewer segments than n: nothing to fill
    const bool across = IsDa0432Installed() != 0;
    const char *s = source;
    for (; *a && *s; ++a) {
        if (*a == '-' && !across) break;
        if (*a == '?') *a = *s++;
    }
}

void StNlFillFromSegment(int n, char *account, const char *source)
{
    char *a = segment_start(n, account);
    if (!a || !source) return;
    const char *s = source;
    while (*a && *s) {
        if (*a == '?' || *a == '!') {
            if (*s == '-') {
                ++s;   // the wildcard waits for the next character
                continue;
            }
            *a++ = *s++;
        } else {
            ++a;
        }
    }
}

// Stores text under type 0 to 4 when given and returns what is stored; a null text just reads. The
// pointer is into the stored string, so a later store of the same type or a run reset ends its
// use.
const char *WiPSource(int type, const char *text)
{
    if (type < 0 || type > 4) {
        pop_a("stype %d WiPSource: argument invalid", type);
        return nullptr;
    }
    if (text) {
        g.works[type] = text;
        g.works_set[type] = true;
    }
    return g.works_set[type] ? g.works[type].c_str() : nullptr;
}

// The record's fields need not end in a null, hence the bounded copies. They keep their trailing
// blanks, which can fill wildcards, while the cost centre is trimmed. A null record clears the
// four item sources, so none stay from the movement before.
void StSetAnalysisSources(const StockRec *record, const char *cost_centre)
{
    if (record) {
        g.anal_a = std::string(record->anal_a, strnlen(record->anal_a, sizeof record->anal_a));
        g.anal_b = std::string(record->anal_b, strnlen(record->anal_b, sizeof record->anal_b));
        g.anal_c = std::string(record->anal_c, strnlen(record->anal_c, sizeof record->anal_c));
        g.warehouse = std::string(record->warehouse, strnlen(record->warehouse, sizeof record->warehouse));
    } else {
        g.anal_a.clear(), g.anal_b.clear(), g.anal_c.clear(), g.warehouse.clear();
    }
    g.has_cost_centre = cost_centre != nullptr;
    g.cost_centre = cost_centre ? trimmed(cost_centre) : std::string();
}

void StNlSetCostCentreAnalysis(int on) { g.cost_centre_flag = on != 0; }

// Two characters are kept, which is what StNlApplyAnalysis compares with "st".
void StNlSetSourceModule(const char *module) { g.module = module ? std::string(module, strnlen(module, 2)) : ""; }

// Fills account in place. The order of the steps sets who wins: a wildcard filled by an earlier
// source is no longer a wildcard for a later one, so the cost centre goes before the item's
// analysis codes and warehouse.
void StNlApplyAnalysis(char *account, int analysis_type)
{
    const std::string whole = trimmed(account);
    // An account that is already a full nominal code is kept as it stands, even if it holds a
    // wildcard character.
    if (whole.empty() || is_nominal_code(whole)) return;
    if (g.cost_centre_flag && g.has_cost_centre) {
        const int n = key_number("STNLWCDEP");
        if (n > 0) {
            if (g.module != "st") StNlFillFromSegment(n, account, g.cost_centre.c_str());
            else StNlFillSegment(n, account, g.cost_centre.c_str());
        }
    }
    const struct {
        const char *key;
        const std::string *source;
    } fields[] = {{"STNLWCANA", &g.anal_a}, {"STNLWCANB", &g.anal_b}, {"STNLWCANC", &g.anal_c}, {"STNLWCWH", &g.warehouse}};
    for (const auto &f : fields) {
        const int n = key_number(f.key);
        if (n > 0) StNlFillSegment(n, account, f.source->c_str());
    }
    if (analysis_type == 99 && IsDa0432Installed()) {
        const int n = key_number("STNLWCCC");
        // An empty cost centre changes nothing here, as the fill stops at the end of its source.
        if (n > 0) StNlFillFromSegment(n, account, g.cost_centre.c_str());
    } else if (analysis_type == 1 && IsSysKeyYes("STNLDECC", "01") && g.cost_centre_flag && g.has_cost_centre) {
        // The cost centre is cut by the lengths in NLCCSTR and laid over the account's segments:
        // lengths 2 and 3 with "AB123" give "AB" for segment 1 and "123" for segment 2.
        int lengths[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        ParseCodeStructure(GetSysKeyText("NLCCSTR"), lengths);
        size_t from = 0;
        char *segment = account;
        for (int i = 0; i < 5; ++i) {
            const int len = lengths[i];
            if (len <= 0) continue;
            const std::string piece = from < g.cost_centre.size() ? g.cost_centre.substr(from, len) : std::string();
            from += len;
            // The account's current segment becomes wildcards to take the piece.
            char *p = segment;
            for (; *p && *p != '-'; ++p) *p = '?';
            segment = *p ? p + 1 : p;
            StNlFillSegment(i + 1, account, piece.c_str());
        }
    }
    if (analysis_type == 2 && IsStandardCostUpdate()) {
        const char *keys[] = {"STNLWCWC", "STNLWCMC", "STNLWCSG", "STNLWCOP"};
        for (int i = 0; i < 4; ++i) {
            const int n = key_number(keys[i]);
            if (n > 0 && g.works_set[i + 1]) StNlFillSegment(n, account, g.works[i + 1].c_str());
        }
    }
}

// account is both input and result. Its own text is used when it has any, else the value of the
// system key; either has its wildcards filled, and the result is written back at 16 characters, so
// the caller's buffer must have room for that.
void StNlAccount(char *account, const char *key_name, int analysis_type)
{
    Work w{};
    fieldtext::copy(w.text, account ? account : "", 31);
    if (!fieldtext::blank(w.text)) {
        StNlApplyAnalysis(w.text, analysis_type);
    } else {
        const std::string value = trimmed(key_name ? GetSysKeyText(key_name) : "");
        if (!value.empty()) {
            fieldtext::copy(w.text, value.c_str(), 16);
            StNlApplyAnalysis(w.text, analysis_type);
        } else {
            // An account that names the key that is missing.
            AppContextScope scope("st", "lifo_fifo");
            std::string shown = trimmed(key_name ? key_name : "").substr(0, 10);
            shown.resize(10, ' ');
            shown += ' ';
            shown += std::string(fmsg("blank", nullptr)).substr(0, 11);
            fieldtext::copy(w.text, shown.c_str(), 31);
        }
    }
    fieldtext::pad(account, w.text, 16);
}

// The raw key values, with wildcards still in them; StSplitPosting fills those later. A blank key
// gives a blank account, which StPostMovementRows reads as no split under variances or standard
// costs.
void StBomSplitAccounts(char accounts[4][17])
{
    const char *keys[] = {"BMNLSPMAT", "BMNLSPLAB", "BMNLSPOVH", "BMNLSPSUB"};
    for (int i = 0; i < 4; ++i) fieldtext::pad(accounts[i], trimmed(GetSysKeyText(keys[i])).substr(0, 16).c_str(), 16);
}

}  // extern "C"
