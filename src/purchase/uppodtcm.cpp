// Purchase settings of the line builders and the company's purchase-order
// number counter POLASTORD.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "posettings.h"
#include "predicates.h"
#include "runstate.h"
#include "sysrecs.h"
#include "syskeys.h"
#include "tables.h"

namespace {

constexpr long kLastNumber = 999999;

int unit_mode(int handle, const char *name, const char *single_word, bool stock_installed)
{
    const char *v = SysdirRowValue(handle, name);
    if (!v || !stock_installed) return 0;
    if (_scomp(v, single_word) == 0) return -1;
    if (_scomp(v, "MULTIPLE") == 0 || _scomp(v, "YES") == 0) return 1;
    return 0;
}

void fill_settings(PoSettings *s)
{
    std::memset(s, 0, sizeof *s);
    int h = -1;
    AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    if (h < 0) return;   // every setting stays at its missing-key value
    char st_instal[32] = "";
    t_rdsys(h, "ST_INSTAL", st_instal, 0, 1);
    bool stock = _scomp(st_instal, "YES") == 0;
    s->purchase_unit_mode = unit_mode(h, "POMULTUNIT", "BUY", stock);
    s->sales_unit_mode = unit_mode(h, "OPMULTUNIT", "SELL", stock);
    const char *pricing = SysdirRowValue(h, "POPRICING");
    s->pricing = pricing && pricing[0] == 'P' ? 1 : 0;
    s->reserved = 0;
    char value[32] = "";
    t_rdsys(h, "PONLCAT", value, 0, 1);
    s->nl_category = _scomp(value, "YES") == 0 ? 1 : 0;
    s->po_cost_type = SysdirKeyFirstChar(h, "POCOSTTYPE");
    s->st_cost_type = SysdirKeyFirstChar(h, "STCOSTTYPE");
    s->buyer_auth = SysdirKeyFirstChar(h, "POBUYAUTH");
    SysdirKeyText(h, "STQTYDEC", s->qty_decimals, sizeof s->qty_decimals);
    t_rdsys(h, "STVALDEC", value, 0, 1);
    s->value_decimals = std::atoi(value);
    SysdirKeyText(h, "STSUPPSEL", s->supp_select, sizeof s->supp_select);
    SysdirKeyText(h, "PLFILESDD", s->pl_dir, sizeof s->pl_dir);
    SysdirKeyText(h, "OPFILESDD", s->op_dir, sizeof s->op_dir);
    SysdirKeyText(h, "STFILESDD", s->st_dir, sizeof s->st_dir);
    SysdirKeyText(h, "POFILESDD", s->po_dir, sizeof s->po_dir);
    const char *addr = SysdirRowValue(h, "OPPOADDR");
    s->order_address = addr && _scomp(addr, "YES") == 0 ? 1 : 0;
    const char *copy = SysdirRowValue(h, "OPPODCOPY");
    if (copy && copy[0]) std::snprintf(s->doc_copy, sizeof s->doc_copy, "%.31s", copy);
    else s->doc_copy[0] = '\0';
    dbi_close(h, 0);
}

ReadOncePerRun<PoSettings> g_po_settings, g_op_settings;

// Value of the counter text read as atol does: blanks skipped, digits up to
// the first other character.
long counter_value(const char *text)
{
    while (*text == ' ') ++text;
    long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + (*text - '0');
    return v;
}

void set_counter_text(char *value, long number)
{
    char text[64];
    std::snprintf(text, sizeof text, "%06ld%24.24s", number, "");
    std::memcpy(value, text, 30);
    value[30] = '\0';
}

// Waits on the counter go a second apart (at once while SLEEP is set).
constexpr LockWait kCounterWait = {TABLE_SYSDIR, "POLASTORD", LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};

// A locked read of POLASTORD, retried while another process holds the row.
// The storage layer takes the row's lock before reading it and keeps a lock
// taken or a row rewritten inside a transaction to that transaction's end,
// so the value read is the last one committed: a number handed out, even
// inside an order not yet committed, is never read and handed out again.
int read_counter_locked(int handle)
{
    return FileWaitForRow(kCounterWait, [&] {
        char key[FILE_KEY_LEN + 1] = "POLASTORD";
        ARead(handle, DBI_READ_D, key, 1, 1, Getsyrec(), SYSREC_SIZE);
        return *Geterrcode();
    });
}

// The number after the counter's, as find_free_number steps to it, unlooked
// for: 1.
int next_number_unlooked(char *value, long *found)
{
    long number = counter_value(value);
    if (number == kLastNumber) number = 0;
    *found = number + 1;
    set_counter_text(value, *found);
    return 1;
}

// 1 with the number taken, 0 when none is free, -1 on a failed read.
int find_free_number(int pohead, char *value, long *found)
{
    long start = counter_value(value);
    long number = start;
    for (long steps = 0; steps < kLastNumber; ++steps) {
        if (number == kLastNumber) number = 0;
        ++number;
        set_counter_text(value, number);
        if (number == start) return 0;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%.10s", value);
        // Existence of the base row only: no extension rows are wanted.
        int status = dbi_read(pohead, DBI_READ_D, key, 1, 0, nullptr, 0);
        if (status == MISSING) {
            *found = number;
            return 1;
        }
        // A header that could not be read may well exist: never count it free.
        if (status < 0) return -1;
    }
    return 0;
}

void close_if_open(int handle)
{
    if (handle >= 0) dbi_close(handle, 0);
}

// look: the number is looked for among the headers, those in use passed
// over; else the counter's next is taken as it stands (see
// PoTakeOrderNumber).
int next_order_number(char *number_out, const PoSettings *settings, bool look)
{
    bool discrete = IsDiscreteTransactionOn() != 0;
    if (discrete) dbi_discrete_beginx();
    int sysdir = -1;
    int pohead = -1;
    char path[402];
    s_joinstr(path, sizeof path, settings->po_dir, "pohead.m");
    AOpen("sysdir.m", nullptr, DBI_MODE_UPDATE, 0, &sysdir, 1, 0);
    // Only base rows are tested for existence, so the header table is opened
    // plainly, without the table layer's extension and audit services.
    if (sysdir >= 0 && look) pohead = dbi_open(path, DBI_MODE_ENQUIRY, 0, 1);
    int result = 0;
    if (sysdir >= 0 && (pohead >= 0 || !look) && read_counter_locked(sysdir) >= 0) {
        SysdirRec *row = reinterpret_cast<SysdirRec *>(Getsyrec());
        char value[sizeof row->key_value];
        std::memcpy(value, row->key_value, sizeof value);
        value[sizeof value - 1] = '\0';
        long number = 0;
        const int taken = look ? find_free_number(pohead, value, &number) : next_number_unlooked(value, &number);
        if (taken == 1) {
            std::memcpy(row->key_value, value, sizeof value);
            // Inside the caller's transaction the rewrite of the row held to
            // its end goes without waiting: a failure fails that commit.
            if (discrete && dbi_in_transaction() > 1) dbi_defer_writes(sysdir, 1);
            if (ARewrite(sysdir, Getsyrec(), SYSREC_SIZE, 1) >= 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%06ld%4.4s", number, "");
                std::snprintf(number_out, 11, "%.10s", text);
                result = 1;
            }
        }
    }
    // Commit before the row lock goes, so the next holder reads this number.
    int status = *Geterrcode();
    if (discrete) dbi_discrete_commitx();
    if (sysdir >= 0) dbi_unlock(sysdir, 0);
    close_if_open(pohead);
    close_if_open(sysdir);
    Seterrcode(status);
    return result;
}

}  // namespace

extern "C" {

PoSettings *LoadPoSettings(void) { return g_po_settings.get(fill_settings); }

PoSettings *LoadOpPoSettings(void) { return g_op_settings.get(fill_settings); }

void ResetPoSettings(void)
{
    g_po_settings.forget();
    g_op_settings.forget();
}

int PoNextOrderNumber(char *number_out)
{
    return next_order_number(number_out, LoadPoSettings(), true);
}

int PoTakeOrderNumber(char *number_out, int look)
{
    return next_order_number(number_out, LoadPoSettings(), look != 0);
}

int OpPoNextOrderNumber(char *number_out)
{
    return next_order_number(number_out, LoadOpPoSettings(), true);
}

}  // extern "C"

namespace {
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetPoSettings);
}
