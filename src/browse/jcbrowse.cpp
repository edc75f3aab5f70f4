// Windows used where a requisition line is coded: posting short codes
// (those that carry projects hidden on request), job-costing jobs in code
// or alpha order kept for the run, and expense or revenue codes of a kind.
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "gbrowse.h"
#include "jcrecs.h"
#include "nlrecs.h"
#include "nominal_services.h"
#include "predicates.h"
#include "typedrow.h"

namespace {

// 1 is job code order and 2 is alpha order. The number is also passed to browse as the key to read
// by.
int g_job_order = 1;
// The kind that JcCodeKindFilter lets through, or zero for no restriction. A filter is given
// nothing but the row, so the kind has to be left here before browse starts.
char g_kind = '\0';

}  // namespace

// Returns 0 to hide a code with projects. The code is copied by its field size, as it need not end
// in a zero byte.
int ShortCodeFilter(const char *row)
{
    const NlcodeRec r = typedrow::record_of<NlcodeRec>(row);
    return NlCodeHasProjects(std::string(r.short_code, sizeof r.short_code).c_str()) ? 0 : 1;
}

int JcCodeKindFilter(const char *row)
{
    const JcexpsRec r = typedrow::record_of<JcexpsRec>(row);
    return g_kind == '\0' || r.kind[0] == g_kind;
}

extern "C" {

// Sets a shorter code to the right of ten positions: "1200" gets six blanks in front. The target
// must hold 16 bytes.
void ShortCodeText(char *target, const char *row)
{
    const NlcodeRec r = typedrow::record_of<NlcodeRec>(row);
    std::snprintf(target, 16, "%s", fieldtext::printed("%10.10s", std::string(r.short_code, sizeof r.short_code).c_str()).c_str());
}

// The row serves both ways: its first bytes give the code to start from, and browse then uses it
// as its record buffer. The return is 0 whichever key ended the window.
int BrowseShortCodes(int handle, char *row, int no_filter)
{
    NlcodeRec &r = *reinterpret_cast<NlcodeRec *>(row);
    char shown[16] = "";
    BrFormat(1, "code", 'S', 15, 0, shown, 0);
    brfmtfld(1, ShortCodeText);
    BrFormat(2, "description", 'S', 21, 0, r.description, 0);
    BrTitle("short_codes");
    if (IsPrDa1171InUse() && no_filter == 0) BrSelrec(ShortCodeFilter, nullptr);
    BrNodupl(10);
    char start[FILE_KEY_LEN + 1];
    // The start text is copied out before browse is given the row. It stops at 16 characters, even
    // if no zero byte is found.
    std::snprintf(start, sizeof start, "%s", std::string(row, strnlen(row, 16)).c_str());
    browse(2, handle, start, 16, 1, row, sizeof r);
    return 0;
}

// Passing 0 only asks for the present order; another value sets it and is returned.
int JcJobOrder(int order)
{
    if (order) g_job_order = order;
    return g_job_order;
}

int JcJobBrowse(int handle, char *code)
{
    JcmastRec r;
    std::memset(&r, 0, sizeof r);
    const std::string typed = code ? code : "";
    // "a/smith" starts the window at alpha "smith" and switches to alpha order, which stays in
    // force for later calls.
    if (typed.size() >= 2 && (typed[0] == 'a' || typed[0] == 'A') && typed[1] == '/') {
        fieldtext::copy(r.alpha, typed.substr(2).c_str());
        g_job_order = 2;
    }
    // Typed text counts as a job code only in code order. In alpha order without the prefix, the
    // start key is empty.
    if (g_job_order == 1) fieldtext::copy(r.job_code, typed.c_str());
    int key;
    do {
        // The columns are declared again on each pass, since the field being searched by comes
        // first and the order may just have been swapped.
        if (g_job_order == 1) {
            BrFormat(1, "code", 'S', 11, 0, r.job_code, 0);
            BrFormat(2, "alpha", 'S', 9, 0, r.alpha, 0);
        } else {
            BrFormat(1, "alpha", 'S', 9, 0, r.alpha, 0);
            BrFormat(2, "code", 'S', 11, 0, r.job_code, 0);
        }
        BrFormat(3, "description", 'S', 31, 0, r.description, 0);
        brmsg(1, "jcbrowse_1_2_4");
        brmsg(2, "f3_f6_f7");
        brmsg(3, "f9_f10");
        brfunc(4, brhold);
        BrTitle("jobs");
        const bool by_code = g_job_order == 1;
        char start[FILE_KEY_LEN + 1];
        // Taken from the record, so after a change of order the window reopens from the other key
        // of the row held there.
        std::snprintf(start, sizeof start, "%s", fieldtext::trimmed(by_code ? r.job_code : r.alpha).c_str());
        key = browse(3, handle, start, by_code ? 12 : 10, g_job_order, reinterpret_cast<char *>(&r), sizeof r);
        // Key 4 swaps the order and shows the window again; only keys 1 and 9 end the loop.
        if (key == 4) g_job_order = g_job_order == 1 ? 2 : 1;
    } while (key != 1 && key != 9);
    if (key != 9) return 0;
    // Written only when a job is chosen with key 9, so leaving with key 1 keeps the caller's text.
    // The buffer must be as large as the record's job code.
    std::snprintf(code, sizeof r.job_code, "%s", fieldtext::trimmed(r.job_code).c_str());
    return 1;
}

int JcExpRevCodeBrowse(int handle, char *code, const char *kind)
{
    JcexpsRec r;
    std::memset(&r, 0, sizeof r);
    BrFormat(1, "code", 'S', 11, 0, r.exp_code, 0);
    BrFormat(2, "description", 'S', 21, 0, r.description, 0);
    brmsg(1, "f1_f2");
    brmsg(2, "f3_f6_f7");
    brmsg(3, "f9_f10");
    // Set on every call, so the kind of an earlier window does not linger. A null or empty kind
    // lists expenses and revenues together.
    g_kind = kind ? kind[0] : '\0';
    BrTitle(g_kind == 'E' ? "expenses" : g_kind == 'R' ? "revenues" : "expenses_revenues");
    BrSelrec(JcCodeKindFilter, nullptr);
    const int key = browse(2, handle, "", 12, 1, reinterpret_cast<char *>(&r), sizeof r);
    if (key != 9) return 0;
    std::snprintf(code, sizeof r.exp_code, "%s", fieldtext::trimmed(r.exp_code).c_str());
    return 1;
}

}  // extern "C"
