// The VAT code browse: the operator picks a code of the VAT code table,
// shown only when it suits the caller (its direction, a zero rate, a ledger
// indicator the caller allows, and, from a prepayment window, the accounts
// a prepayment needs).
#include "vatbrowse.h"

#include <cstdio>
#include <cstring>

#include "cbbrowse.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

constexpr int kKeyLength = 4;
constexpr int kRateWidth = 20;

// Set at each browse, read by its row filter.
struct FilterState {
    char direction = ' ';
    char zero_rate = ' ';
    bool protocols = false;
    char ledgers[3] = "  ";
    int handle = -1;   // the browse's own: extension rows are read elsewhere
};
FilterState g_filter;
int g_prepayment_flag = 0;

// The row's extension columns, read through a slot other than the
// browse's handle so that its reading is not disturbed.
bool read_extension(const CevatRec &row, CevatX &x)
{
    KeepStatus keep;
    const int slot = FileHandle(TABLE_CEVAT, 3) == g_filter.handle ? 1 : 3;
    CevatRec base;
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, row.code);
    std::memset(&x, 0, sizeof x);
    return FileReadX(TABLE_CEVAT, slot, -1, 'D', 1, key, 0, &base, &x, 1, sizeof base, sizeof x) != 0;
}

}  // namespace

extern "C" {

int PrepaymentBrowseFlag(int mode)
{
    if (mode == 1) g_prepayment_flag = 1;
    if (mode == 2) {
        g_prepayment_flag = 0;
        return 0;
    }
    return g_prepayment_flag;
}

void VatRateText(char *text, const char *row)
{
    const CevatRec r = typedrow::record_of<CevatRec>(row);
    std::snprintf(text, kRateWidth + 1, "%20.9f", r.rate);
}

int VatCodeBrowseFilter(const char *row)
{
    const CevatRec r = typedrow::record_of<CevatRec>(row);
    if ((g_filter.direction == 'I' || g_filter.direction == 'O') && r.direction[0] != g_filter.direction) return 0;
    // Rounded at three decimals: a rate of 0.0004 counts as zero.
    if (g_filter.zero_rate == 'Z' && voskround(r.rate, 3) != 0) return 0;
    const bool prepayments = IsDa1236Installed() != 0;
    if (!g_filter.protocols && !prepayments) return 1;
    CevatX x;
    if (!read_extension(r, x)) return 0;
    const char indicator = x.ledger[0];
    if (!fieldtext::blank(g_filter.ledgers) && indicator != ' ' && indicator != '\0' &&
        std::memchr(g_filter.ledgers, indicator, 2) == nullptr)
        return 0;
    if (prepayments && PrepaymentBrowseFlag(0)) {
        if (fieldtext::blank(x.prepayment_account, sizeof x.prepayment_account)) return 0;
        if (fieldtext::blank(x.prepayment_control, sizeof x.prepayment_control)) return 0;
        if (!fieldtext::blank(r.substitute_code)) return 0;
    }
    return 1;
}

int BrowseVatCode(int handle, CevatRec *row, const char *direction, const char *zero_rate, const char *ledgers)
{
    g_filter = FilterState{};
    g_filter.direction = direction && direction[0] ? direction[0] : ' ';
    g_filter.zero_rate = zero_rate && zero_rate[0] ? zero_rate[0] : ' ';
    g_filter.protocols = IsDa0370Installed() != 0;
    if (g_filter.protocols && ledgers) {
        for (int i = 0; i < 2 && ledgers[i]; ++i) g_filter.ledgers[i] = ledgers[i];
    }
    g_filter.handle = handle;
    CevatRec r{};
    char start[kKeyLength + 1] = "";
    if (row) fieldtext::copy(start, row->code);
    BrFormat(1, fmsg("code", 0), 'S', 3, 0, r.code, 0);
    BrFormat(2, fmsg("description", 0), 'S', 31, 0, r.description, 0);
    BrFormat(3, fmsg("vat_rate_msg", 0), 'S', kRateWidth, 0, &r.rate, 0);
    brfmtfld(3, VatRateText);
    BrSelrec(VatCodeBrowseFilter, 0);
    char *buffer = reinterpret_cast<char *>(&r);
    const int key = browse(3, handle, start, kKeyLength, 1, buffer, sizeof r);
    if (key != 9) return 0;
    if (row) *row = r;
    return 1;
}

}  // extern "C"
