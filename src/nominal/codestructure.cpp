// The three nominal code structures (NLACSTR accounts, NLCCSTR cost centres,
// NLCODESTR posting codes): segment lengths, printed widths and masks, and a
// cost centre checked against the structure and the file. The lengths are
// read from the system keys once per run.
#include "nlutils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "codestruct.h"
#include "filea.h"
#include "nlrecs.h"
#include "runstate.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

struct Lengths {
    int l[5] = {};
};
ReadOncePerRun<Lengths> account_lengths, cost_centre_lengths, code_lengths;

void forget()
{
    account_lengths.forget();
    cost_centre_lengths.forget();
    code_lengths.forget();
}
const int registered = RegisterRunState(forget);

int segment(ReadOncePerRun<Lengths> &cache, const char *key, int i)
{
    const Lengths *lengths = cache.get([key](Lengths *out) { ParseCodeStructure(GetSysKey(key, "00"), out->l); });
    return i >= 0 && i < 5 ? lengths->l[i] : 0;
}

// Printed width of a structure key (section "01"): digits summed, each '-'
// one, up to the first blank.
int key_width(const char *key)
{
    int width = 0;
    for (const char *p = GetSysKey(key, "01"); *p && *p != ' '; ++p)
        width += *p == '-' ? 1 : (*p >= '0' && *p <= '9' ? *p - '0' : 0);
    return width;
}

}  // namespace

extern "C" {

int NlAccountSegmentLength(int i) { return segment(account_lengths, "NLACSTR", i); }
int NlCostCentreSegmentLength(int i) { return segment(cost_centre_lengths, "NLCCSTR", i); }
int NlCodeSegmentLength(int i) { return segment(code_lengths, "NLCODESTR", i); }

void NlSplitCostCentreAccount(const char *code, char *account_out, char *cost_centre_out)
{
    const int w1 = key_width("NLACSTR"), w2 = key_width("NLCCSTR");
    const std::string text = code ? code : "";
    const std::string cc = text.substr(0, std::min(text.size(), (size_t)w2));
    const std::string ac = text.size() > (size_t)w2 + 1 ? text.substr(w2 + 1, w1) : "";
    std::snprintf(cost_centre_out, 17, "%-*.*s", w2, w2, cc.c_str());
    std::snprintf(account_out, 17, "%-*.*s", w1, w1, ac.c_str());
}

void CodeStructureMask(const int *lengths, char *mask_out)
{
    std::string mask;
    for (int i = 0; i < 5 && lengths[i] > 0; ++i) mask += std::string((size_t)lengths[i], '*') + "-";
    if (!mask.empty()) mask.pop_back();
    std::strcpy(mask_out, mask.c_str());
}

int NlCostCentreExists(char *code)
{
    int lengths[5] = {};
    ParseCodeStructure(GetSysKey("NLCCSTR", "01"), lengths);
    if (FormatCodeByStructure(code, lengths) != 0) return 0;
    char key[FILE_KEY_LEN + 1];
    NlcostRecKey1(key, code);
    NlcostRec row;
    return FileReadRow(TABLE_NLCOST, 3, 'D', 1, key, 0, row) ? 1 : 0;
}

}  // extern "C"
