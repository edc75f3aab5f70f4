// Commitment mode and project periods: the questions purchase entry and
// order creation ask before any commitment is written.
#include "ponlcom.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commitrows.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "posettings.h"
#include "calendar.h"
#include "runstate.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "filex.h"
#include "scopes.h"
#include "tables.h"
#include "xstructs.h"
#include "porecs.h"
#include "typedrow.h"

namespace {

int g_status_mode = -1;   // PoCommitmentStatusMode, fetched once
// A slot of its own: the header being written may hold slot 1's position.
constexpr int kLookupSlot = 4;

using fieldtext::trimmed;

// A key of "sysdir.m" read straight from the table; missing counts as blank.
std::string direct_key(int handle, const char *name)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", name);
    SysdirRec r;
    std::memset(&r, 0, sizeof r);
    if (AReadRow(handle, 1, key, 1, 0, r) < 0) return "";
    return trimmed(r.key_value, sizeof r.key_value);
}

int mode_of(const std::string &start, bool porder_allowed)
{
    if (start == "NLCODE") return 4;
    if (start == "FINAL") return 5;
    if (start == "PORDER" && porder_allowed) return 6;
    return 0;
}

// POCOMMST and NL_INSTAL read directly; both blank when the table is away.
void read_commitment_keys(std::string &start, std::string &nl_installed)
{
    int handle = -1;
    if (AOpen("sysdir.m", nullptr, 0, 0, &handle, 0, 0) < 0 || handle < 0) return;
    start = direct_key(handle, "POCOMMST");
    nl_installed = direct_key(handle, "NL_INSTAL");
    dbi_close(handle, 0);
}

}  // namespace

extern "C" {

int PoCommitmentMode(void)
{
    std::string start, nl;
    read_commitment_keys(start, nl);
    if (nl != "YES") return 0;
    return mode_of(start, true);
}

int PoCommitmentStatusMode(void)
{
    std::string start, nl;
    read_commitment_keys(start, nl);
    return mode_of(start, false);
}

int PoStatusCrossesCommitment(char status_a, char status_b)
{
    if (g_status_mode < 0) g_status_mode = PoCommitmentStatusMode();
    if (g_status_mode == 0) return 0;
    char threshold = g_status_mode == 4 ? '4' : '5';
    bool a_in = status_a >= threshold;
    bool b_in = status_b >= threshold;
    return a_in != b_in ? 1 : 0;
}

void ResetCommitmentModeCache(void) { g_status_mode = -1; }

int IsPoCommitmentByHeaderPeriod(void)
{
    if (!IsDaSwitchOn("DA0585", 0)) return 0;
    return trimmed(GetSysKey("NLCOMMPER", "00"), 31) == "HEADER" ? 1 : 0;
}

int IsPoCommReoOn(void)
{
    return IsDA0269InUse() && IsDaSwitchOn("DA0585", 0) && !IsSysKeyYes("PR_INSTAL", "00") &&
                   IsSysKeyYes("POCOMMREO", "00")
               ? -1
               : 0;
}

int PrPeriodStartDate(const char *period, char *date)
{
    char year[3], per[3];
    std::snprintf(year, sizeof year, "%.2s", period ? period : "");
    std::snprintf(per, sizeof per, "%.2s", period && std::strlen(period) > 2 ? period + 2 : "");
    char found[12] = "";
    if (!CalendarPeriodStartDateOf(per, year, found, GetSysKey("FINPERCAL", "01"))) return 0;
    std::snprintf(date, 12, "%s", found);
    return 1;
}

int PrDateDiff(const char *date_a, const char *date_b)
{
    return datchk(date_a) - datchk(date_b);
}

const char *PrLaterPeriod(const char *period_a, const char *period_b)
{
    char date_a[12] = "", date_b[12] = "";
    int known_a = PrPeriodStartDate(period_a, date_a);
    int known_b = PrPeriodStartDate(period_b, date_b);
    // A period the calendar does not hold loses to one it does.
    if (known_a && !known_b) return period_a;
    if (!known_a) return period_b;
    return PrDateDiff(date_a, date_b) >= 1 ? period_a : period_b;
}

// A purchase document never posts to a project period earlier than the
// project ledger's current one. A PRPERIOD the calendar does not hold leaves
// the purchase period as it is: there is no date to compare it by.
void PrPostingPeriod(const PoReqKeys *keys, char *period_out)
{
    char period[16];
    std::snprintf(period, sizeof period, "%02d%02d", keys->po_year % 100, keys->po_period % 100);
    if (IsSysKeyYes("PR_INSTAL", "00")) {
        char project_period[5];
        std::snprintf(project_period, sizeof project_period, "%.4s", GetSysKey("PRPERIOD", "00"));
        char project_start[12] = "", purchase_start[12] = "";
        if (PrPeriodStartDate(project_period, project_start) && PrPeriodStartDate(period, purchase_start)
            && PrDateDiff(project_start, purchase_start) > 0)
            std::snprintf(period, sizeof period, "%s", project_period);
    }
    std::snprintf(period_out, 5, "%.4s", period);
}

// The commitment period a document's header names, where commitments go by
// the header's period and both its year and period are filled.
void PoCommitmentPeriod(char type, PoheadRec *order_header, void *requisition, char *period_io)
{
    if (!IsPoCommitmentByHeaderPeriod() || !period_io) return;
    KeepStatus keep;
    char year[3] = "", period[3] = "";
    char key[FILE_KEY_LEN + 1];
    if (type == 'O' && order_header) {
        PoheadRecKey1(key, order_header->order_no);
        PoheadRec header;
        PoheadX x;
        std::memset(&x, 0, sizeof x);
        SelectExtensions(TABLE_POHEAD, TABLE_POHEADC);
        if (!FileReadX(TABLE_POHEAD, kLookupSlot, -1, 'D', 1, key, 0, &header, &x, 0, 0, 0)) return;
        fieldtext::copy(year, x.act_comm_year);
        fieldtext::copy(period, x.act_comm_period);
    } else if (type == 'R' && requisition) {
        if (!commitrows::RequisitionCommitmentPeriod(static_cast<const char *>(requisition), year, period)) return;
    } else {
        return;
    }
    if (fieldtext::blank(year) || fieldtext::blank(period)) return;
    std::snprintf(period_io, 5, "%-2.2s%-2.2s", year, period);
}

}  // extern "C"

namespace {
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetCommitmentModeCache);
}
