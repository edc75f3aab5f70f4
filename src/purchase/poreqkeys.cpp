// Company settings shared by the purchase programs and the commitment
// services, read once per run.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "posettings.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

// Filled by load the first time LoadPoReqKeys asks; ResetPoReqKeys makes it forget what was read.
ReadOncePerRun<PoReqKeys> g_keys;
int g_da0269 = -3;   // not asked yet

// A row that is missing counts as no match, so the null pointer never reaches _scomp.
bool row_is(int handle, const char *name, const char *text)
{
    const char *v = SysdirRowValue(handle, name);
    return v && _scomp(v, text) == 0;
}

char yes_no(bool yes) { return yes ? 'Y' : 'N'; }

void copy_row_text(int handle, const char *name, char *field, int width)
{
    const char *v = SysdirRowValue(handle, name);
    fieldtext::pad(field, v, (size_t)width);
}

// The answer is 'N' without looking at POREQSEQ when POLASTREQ has no value; otherwise 'C' for
// POREQSEQ set to YES and 'Y' for anything else, a missing row included.
void read_numbering(int handle, PoReqKeys *k)
{
    const char *last = SysdirRowValue(handle, "POLASTREQ");
    bool has_value = last && _scomp(last, "") != 0;
    if (!has_value) k->req_numbering = 'N';
    else k->req_numbering = row_is(handle, "POREQSEQ", "YES") ? 'C' : 'Y';
}

// Gives -1 for BUY, 1 for MULTIPLE or YES, and 0 for any other text, a missing row or no stock
// module. load only tests for a result above zero, so BUY ends as 'N' there, just as 0 does.
int multi_unit_mode(int handle, bool stock_installed)
{
    const char *v = SysdirRowValue(handle, "POMULTUNIT");
    if (!v || !stock_installed) return 0;
    if (_scomp(v, "BUY") == 0) return -1;
    if (_scomp(v, "MULTIPLE") == 0 || _scomp(v, "YES") == 0) return 1;
    return 0;
}

// Unit conversion of products needs multi-unit working: the run cannot go on.
// finish rolls back an open transaction, so an order being written is undone.
void refuse_product_conversion(int handle)
{
    fpopmsg("STPRODCONV_incomp");
    dbi_close(handle, 0);
    finish(0);
}

void load(PoReqKeys *k)
{
    // ce_dir, base_currency, po_period and po_year are filled only while DA0269 is in use;
    // clearing everything first leaves them zero otherwise.
    std::memset(k, 0, sizeof *k);
    // Starts negative so that the test after AOpen catches an open that gave no handle.
    int h = -1;
    AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    if (h < 0) aborterr(fmsg("file_not_available", "sysdir.m", 0));
    SysdirKeyText(h, "POFILESDD", k->po_dir, sizeof k->po_dir);
    SysdirKeyText(h, "PLFILESDD", k->pl_dir, sizeof k->pl_dir);
    SysdirKeyText(h, "STFILESDD", k->st_dir, sizeof k->st_dir);
    SysdirKeyText(h, "NLFILESDD", k->nl_dir, sizeof k->nl_dir);
    SysdirKeyText(h, "WORKDD", k->work_dir, sizeof k->work_dir);
    if (IsDA0269InUse()) {
        SysdirKeyText(h, "CEFILESDD", k->ce_dir, sizeof k->ce_dir);
        SysdirKeyText(h, "NLBASECURR", k->base_currency, sizeof k->base_currency);
        k->po_period = GetSysKeyInt("POPERIOD", "11");
        k->po_year = GetSysKeyInt("POYEAR", "11");
    }
    SysdirKeyText(h, "STCALCFQTY", k->calc_fqty, sizeof k->calc_fqty);
    k->qty_decimals = SysdirKeyInt(h, "STQTYDEC");
    k->weight_decimals = SysdirKeyInt(h, "STWEIGHTDP");
    k->value_decimals = SysdirKeyInt(h, "STVALDEC");
    k->local_decimals = SysdirKeyInt(h, "LOCALDEC");
    char value[32] = "";
    t_rdsys(h, "POCOSTTYPE", value, 0, 1);
    k->po_cost_type = value[0];
    t_rdsys(h, "STCOSTTYPE", value, 0, 1);
    k->st_cost_type = value[0];
    k->nl_category = yes_no(SysdirKeyIs(h, "PONLCAT", "YES"));

    copy_row_text(h, "PODEFSERV", k->default_service, 20);
    read_numbering(h, k);
    k->pricing = row_is(h, "POPRICING", "P") ? 'P' : 'S';
    k->copy_si = row_is(h, "POCOPYSI", "YES") ? 1 : 0;
    k->show_desc = yes_no(row_is(h, "POSHOWDESC", "YES"));
    k->delete_complete = yes_no(row_is(h, "PODELCOMP", "YES"));
    // Must be settled before multi_unit, which depends on it: with POMULTUNIT at YES but no stock
    // module, multi_unit becomes 'N'.
    k->st_installed = yes_no(SysdirKeyIs(h, "ST_INSTAL", "YES"));
    k->multi_unit = yes_no(multi_unit_mode(h, k->st_installed == 'Y') > 0);
    // BUY also arrives here as 'N', so product conversion is refused for it as well as for plain
    // single-unit working.
    if (k->multi_unit == 'N' && IsSysKeyYes("STPRODCONV", "00")) refuse_product_conversion(h);

    k->nl_installed = yes_no(SysdirKeyIs(h, "NL_INSTAL", "YES"));
    k->per_code = yes_no(row_is(h, "POPERCODE", "YES"));
    const char *ledger = SysdirRowValue(h, "POSTLEDGER");
    std::snprintf(k->post_ledger, sizeof k->post_ledger, "%.8s", ledger ? ledger : "");
    t_rdsys(h, "PODEPTCODE", value, 0, 1);   // read for the runtime's sake; not kept
    const char *urgent = SysdirRowValue(h, "POURGENT");
    std::snprintf(k->urgent, sizeof k->urgent, "%.10s", urgent ? urgent : "");
    const char *fmt = SysdirRowValue(h, "POFMTCHAR");
    // A missing row gives '@' and '#'; a longer text is cut to its first two characters.
    std::snprintf(k->format_chars, sizeof k->format_chars, "%.2s", fmt ? fmt : "@#");
    k->print_po = yes_no(SysdirKeyIs(h, "POPRINTPO", "YES"));
    k->negative_req = row_is(h, "PONEGREQ", "YES") ? 1 : 0;
    // The error code left behind is that of the close, not that of whichever read came last.
    Seterrcode(dbi_close(h, 0));
}

}  // namespace

extern "C" {

// The switch is looked up once and its answer kept; -3 marks that it has still to be asked.
// Callers should test for non-zero rather than for 1.
int IsDA0269InUse(void)
{
    if (g_da0269 == -3) g_da0269 = IsDaSwitchOn("DA0269", -1);
    return g_da0269;
}

PoReqKeys *LoadPoReqKeys(void) { return g_keys.get(load); }

// Both are dropped together because load chooses which fields to read by the switch; keeping one
// of them would mix old and new answers.
void ResetPoReqKeys(void)
{
    g_keys.forget();
    g_da0269 = -3;
}

}  // extern "C"

namespace {
// Nothing reads this constant: its initialiser registers the reset while the program's statics are
// set up.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetPoReqKeys);
}
