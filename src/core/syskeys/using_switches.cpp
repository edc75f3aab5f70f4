// Customisation switches with rules of their own: the conflicts between
// switches, and between a switch and the options it needs, are found when the
// switch's predicate is first asked. A fatal conflict ends the run; a lesser
// one shows a pop-up and the switch counts as not installed.
#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

int cell_0514 = -1;   // fetched while negative
int cell_1197 = 1;    // fetched while positive, as are the rest
int cell_0619 = 1;
int cell_1407 = 1;
int cell_1314 = 1;
int cell_1326 = 1;
int cell_1236 = 1;
int cell_1308 = 1;
int cell_1313 = 1;
int cell_0331 = 1;
int cell_0460 = 1;
int cell_split_discount = 99;

int sw(const char *name) { return IsDaSwitchOn(name, 0); }

bool yes(const char *key) { return IsSysKeyYes(key, "00") != 0; }

[[noreturn]] void conflict(const char *id)
{
    aborterr(fmsg(id, 0));
    for (;;) {}   // aborterr does not return
}

void warn(const char *id) { fpopmsg(id); }

// A switch turned on without the switch it needs is turned off, with a warning.
void require(int &cell, int (*needed)(void), const char *warning)
{
    if (cell && !needed()) {
        warn(warning);
        cell = 0;
    }
}

} // namespace

extern "C" {

void ResetOptionPredicateCells(void);

// Each of the pair stores its own answer before asking the other, so the
// inner question is answered from the stored cell and the recursion ends.
int IsDa0514Installed(void)
{
    if (cell_0514 < 0) {
        cell_0514 = sw("DA0514") ? 1 : 0;
        if (cell_0514 && IsDa1197Installed()) conflict("da514_da1197_not_tog");
    }
    return cell_0514;
}

int IsDa1197Installed(void)
{
    if (cell_1197 > 0) {
        cell_1197 = sw("DA1197");
        if (cell_1197 && IsDa0514Installed()) conflict("da514_da1197_not_tog");
    }
    return cell_1197;
}

int IsDa0619Installed(void)
{
    if (cell_0619 > 0) cell_0619 = sw("DA0619");
    if (cell_0619 && IsDa0514Installed()) conflict("da0514_da619_not_tog");
    return cell_0619;
}

int IsDa1407Installed(void)
{
    if (cell_1407 > 0) cell_1407 = sw("DA1407");
    if (cell_1407 && IsDa0514Installed()) conflict("not_514_and_1407");
    return cell_1407;
}

int IsDa0954Installed(void)
{
    if (!sw("DA0954")) return 0;
    if (sw("DA0263")) conflict("da0954_and_da0263");
    return 1;
}

int IsDa0421WithDa0383(void)
{
    if (IsDa0383Installed() && IsDa0421Installed()) return -1;
    if (IsDa0421Installed() && !IsDa0383Installed()) conflict("need_421_and_383");
    return 0;
}

int IsDa1314Installed(void)
{
    if (cell_1314 > 0) {
        cell_1314 = sw("DA1314") ? 1 : 0;
        if (cell_1314 == 1 && !IsDa0585Installed() && (yes("NLCOMMCURR") || yes("NLCOMMGRS")) &&
            (SysKeyIs("POBUDGLVL", "00", "PROJ") || SysKeyIs("POBUDGLVL", "00", "BOTH")))
            conflict("da1314_lic_invalid");
    }
    return cell_1314;
}

int IsDa1326Installed(void)
{
    if (cell_1326 > 0) {
        cell_1326 = sw("DA1326");
        require(cell_1326, IsDa0403Installed, "need_0403_for_1326");
        require(cell_1326, IsDa0533Installed, "need_0533_for_1326");
    }
    return cell_1326;
}

int IsDa0277Installed(void)
{
    if (!sw("DA0277")) return 0;
    if (sw("DA0282")) return -1;
    warn("need_282_for_277");
    return 0;
}

int IsDa0282Installed(void)
{
    if (!sw("DA0282")) return 0;
    if (IsDa0514Installed()) {
        warn("not_282_and_514");
        return 0;
    }
    if (sw("DA0619")) {
        warn("not_282_and_619");
        return 0;
    }
    return -1;
}

int IsDa1236Installed(void)
{
    if (cell_1236 > 0) {
        cell_1236 = sw("DA1236");
        if (cell_1236) {
            cell_1236 = IsDa0370Installed();
            if (!cell_1236) warn("1236_0370_conflict");
        }
    }
    return cell_1236;
}

int IsDa1308Installed(void)
{
    if (cell_1308 > 0) {
        cell_1308 = sw("DA1308");
        if (cell_1308) {
            const char *missing = !yes("CK_INSTAL")   ? "need_ck"
                                  : !yes("SLCREDGEN") ? "need_slcredgen"
                                  : !yes("OPSTATORD") ? "need_opstatord"
                                                      : nullptr;
            if (missing) {
                warn(missing);
                cell_1308 = 0;
            }
        }
    }
    return cell_1308;
}

int IsDa1313Installed(void)
{
    if (cell_1313 > 0) {
        cell_1313 = sw("DA1313");
        require(cell_1313, IsDa1308Installed, "need_1308");
    }
    return cell_1313;
}

// Not in the vote ledger, whose programs never take this road.
int IsDa0331InstalledForVl(void)
{
    if (_scomp(Get_module(), "vl") == 0) return 0;
    if (cell_0331 > 0) cell_0331 = sw("DA0331");
    return cell_0331;
}

int IsDa0460Installed(void)
{
    if (IsDa0417Installed()) return 0;
    if (cell_0460 > 0) cell_0460 = sw("DA0460");
    return cell_0460;
}

int IsDa0848ActiveFor(const char *text)
{
    (void)text;
    return IsDa0848Active();
}

int IsSplitSettlementDiscount(void)
{
    if (cell_split_discount == 99) {
        cell_split_discount = IsSysKeyYes("CESPLITSD", "00");
        if (cell_split_discount) {
            cell_split_discount = IsDa0370Installed();
            if (!cell_split_discount) {
                warn("1234_0370_conflict");
            } else {
                cell_split_discount = yes("OPCLAWVAT") || yes("POCLAWVAT") ? 1 : 0;
                if (!cell_split_discount) warn("1234_CLAW_conflict");
            }
        }
    }
    return cell_split_discount;
}

void ResetPredicateCells(void)
{
    ResetGeneratedPredicateCells();
    ResetOptionPredicateCells();
    cell_0514 = -1;
    cell_1197 = cell_0619 = cell_1407 = cell_1314 = cell_1326 = 1;
    cell_1236 = cell_1308 = cell_1313 = cell_0331 = cell_0460 = 1;
    cell_split_discount = 99;
}

} // extern "C"

namespace {
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetPredicateCells);
}
