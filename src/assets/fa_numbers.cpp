// Asset numbers: the last number FALASTNO, stepped under its row lock and
// stored before the lock goes; numbers promised to pending templates are
// passed over; sub-asset numbers from the parent's counter; the first
// depreciation period of a category.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Key of the one counter row in sysdir.m that FaNextAssetNumber, FaPeekAssetNumber and
// FaNextTemplateAssetNumber all work from.
constexpr const char *kLastNumber = "FALASTNO";

// FALASTNO's row read with its lock through handle; the status word tells.
int read_last_number(int handle, SysdirRec &row, const char *locked_message)
{
    char key[SYSDIR_M_KEY1_LEN + 1];
    SysdirRecKey1(key, kLastNumber);
    return fa::read_locked(TABLE_SYSDIR, kLastNumber, locked_message, kLastNumber, "", [&] {
        char k[SYSDIR_M_KEY1_LEN + 1];
        // The read may be repeated while the row is held elsewhere, and AReadRow can write to its
        // key buffer, so each attempt starts from a fresh copy.
        std::memcpy(k, key, sizeof k);
        return AReadRow(handle, 1, k, 1, 1, row);
    });
}

// Whether a pending template other than own_code holds the number.
bool promised(const std::string &number, const char *own_code)
{
    fa::Table templates;
    if (!templates.open(fa::path_in(GetSysKey("FAFILESDD", "10"), "fatemp.m"), DBI_MODE_ENQUIRY)) return false;
    char key[FATEMP_M_KEY3_LEN + 1];
    FatempRecKey3(key, number.c_str());
    // AReadRow puts the key it found into key, so the wanted one is kept apart to see when the
    // walk has left this number.
    const std::string wanted = key;
    FatempRec rec{};
    // Mode 1 finds the first row for the number and mode 2 steps to the next, since several
    // templates may carry the same one.
    int mode = 1;
    for (;;) {
        if (AReadRow(templates.handle, mode, key, 3, 0, rec) < 0) return false;
        mode = 2;
        if (std::string(key, wanted.size()) != wanted) return false;
        // An applied template no longer reserves its number. The next test passes over the
        // caller's own template, which would otherwise block the number it already holds.
        if (rec.status[0] == '1') continue;
        if (own_code && fieldtext::same_padded(rec.template_code, own_code, 8)) continue;
        return true;
    }
}

void store_number(SysdirRec &row, const std::string &digits)
{
    // The twenty blanks after the digits overwrite whatever a longer earlier value had left in the
    // field.
    const std::string value = fieldtext::printed("%s%20.20s", digits.c_str(), "");
    fieldtext::copy(row.key_value, value.c_str());
}

}  // namespace

extern "C" {

// Reads the counter with its lock, steps past promised numbers and rewrites the row before handing
// the number out, so two processes cannot draw the same one. Returns 0 with numberOut untouched on
// failure.
int FaNextAssetNumber(char *numberOut, const void *templateRec, const FaIntegrationCtx *ctx)
{
    (void)ctx;
    AppContextScope app("fa", "fa_integration");
    const FatempRec own = templateRec ? typedrow::record_of<FatempRec>(templateRec) : FatempRec{};
    fa::Table sysdir;
    if (!sysdir.open("sysdir.m", DBI_MODE_UPDATE)) return 0;
    SysdirRec row{};
    if (read_last_number(sysdir.handle, row, "last_no_locked") < 0) {
        // For a locked row read_locked has already dealt with the user, so only other failures get
        // this message.
        if (*Geterrcode() != LOCKED) fpopmsg("invalid_falastno");
        return 0;
    }
    double last = std::atof(row.key_value);
    while (last < 0) {
        const int key = fpopmsg("last_no_inv");
        if (key == 1 || !FileLockCanAsk()) {
            dbi_unlock(sysdir.handle, 0);
            return 0;
        }
    }
    std::string candidate;
    // With 41 stored and 42 promised to a pending template, the loop gives "0000000043" and 43 is
    // stored; the passed-over 42 stays with its template.
    do {
        last += 1;
        candidate = fieldtext::printed("%010.0f", last);
    } while (promised(candidate, templateRec ? own.template_code : nullptr));
    store_number(row, candidate);
    if (ARewriteRow(sysdir.handle, row) < 0) return 0;
    std::strcpy(numberOut, candidate.c_str());
    return 1;
}

// Shows the number after the last without taking it: no lock, no rewrite and no check for promised
// numbers. FaNextAssetNumber may therefore give a different one later.
int FaPeekAssetNumber(char *numberOut)
{
    AppContextScope app("fa", "fa_integration");
    fa::Table sysdir;
    if (!sysdir.open("sysdir.m", DBI_MODE_ENQUIRY)) return 0;
    SysdirRec row{};
    char key[SYSDIR_M_KEY1_LEN + 1];
    SysdirRecKey1(key, kLastNumber);
    if (AReadRow(sysdir.handle, 1, key, 1, 0, row) < 0) {
        fpopmsg("last_no_ua");
        return 0;
    }
    const double last = std::atof(row.key_value);
    if (last < 0) {
        fpopmsg("last_no_inv");
        return 0;
    }
    fieldtext::copy(numberOut, 11, fieldtext::printed("%010.0f", last + 1).c_str());
    return 1;
}

int FaNextTemplateAssetNumber(char *numberOut)
{
    AppContextScope app("fa", "fa_integration");
    fa::Table sysdir;
    if (!sysdir.open("sysdir.m", DBI_MODE_UPDATE)) return 0;
    SysdirRec row{};
    // No failure path was ever defined for this read: a key that cannot be
    // read is a failed allocation.
    if (read_last_number(sysdir.handle, row, "record_locked") < 0) return 0;
    long last = std::atol(row.key_value);
    std::string candidate;
    do {
        ++last;
        // No template is named as the caller's own, so every pending template that holds the
        // number makes the loop go on.
        candidate = fieldtext::printed("%010ld", last);
    } while (promised(candidate, nullptr));
    store_number(row, candidate);
    if (ARewriteRow(sysdir.handle, row) < 0) return 0;
    std::strcpy(numberOut, candidate.c_str());
    return 1;
}

int FaNextSubAssetNumber(const char *parentKey, char *subNumberOut, const FaIntegrationCtx *ctx)
{
    AppContextScope app("fa", "fa_integration");
    fa::Table assets;
    if (!assets.open(fa::path_in(ctx->faDir, "famast.m"), DBI_MODE_UPDATE)) return 0;
    // Only the first ten characters count, so the full fourteen-character key of a sub-asset leads
    // to the same parent row.
    const std::string parent = fieldtext::printed("%-10.10s", parentKey);
    char key[FAMAST_M_KEY1_LEN + 1];
    FamastRecKey1(key, parent.c_str());
    FamastRec rec{};
    const std::string shown = fieldtext::trimmed(key);
    if (fa::read_locked(TABLE_FAMAST, shown.c_str(), "asset_locked", shown.c_str(), "", [&] {
            char k[FAMAST_M_KEY1_LEN + 1];
            std::memcpy(k, key, sizeof k);
            return AReadRow(assets.handle, 1, k, 1, 1, rec);
        }) < 0)
        return 0;
    // The counter holds the next free number: with next_sub at 3 the caller gets "0003" and 4 is
    // stored. The parent stays locked from the read to the rewrite.
    const int taken = rec.next_sub;
    rec.next_sub = taken + 1;
    if (ARewriteRow(assets.handle, rec) < 0) return 0;
    fieldtext::copy(subNumberOut, 5, fieldtext::printed("%04d", taken % 10000).c_str());
    return 1;
}

int FaFirstDepPeriod(const char *depCategoryCode, char *periodOut, const FaIntegrationCtx *ctx)
{
    // With no periods in a year the loop below would never end.
    if (ctx->periodsPerYear <= 0) return 0;
    FadepRec category{};
    char key[FADEP_M_KEY1_LEN + 1];
    FadepRecKey1(key, depCategoryCode);
    if (!FileReadRow(TABLE_FADEP, 1, 'D', 1, key, 0, category)) return 0;
    // The delay counts on from the current period and rolls over the year end: period 11 of year
    // 24 with a delay of 3 and 12 periods gives 14, which becomes "02/25".
    int period = category.delay + static_cast<int>(ctx->periodNumber);
    int year = static_cast<int>(ctx->periodYear);
    while (period > ctx->periodsPerYear) {
        ++year;
        period -= ctx->periodsPerYear;
    }
    // The period field holds two digits of each: a later year cannot be kept.
    if (year > 99 || period < 0) return 0;
    fieldtext::copy(periodOut, 6, fieldtext::printed("%02d/%02d", period, year).c_str());
    return 1;
}

}  // extern "C"
