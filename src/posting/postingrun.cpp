// What the sales-ledger batch postings share about a run.
#include "postingrun.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "korprint.h"
#include "scopes.h"
#include "slsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "rowlayouts.h"

namespace slrun {

std::string Setting(const char *name) { return fieldtext::trimmed(GetSysKey(name, "00")); }

bool ReadCustomer(const std::string &account, SlcustRec &customer)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    SlcustRecKey1(k, account.c_str());
    if (FileReadRow(TABLE_SLCUST, 1, 'D', 1, k, 0, customer)) return true;
    LogLine(fmsg("cust_err", account.c_str(), 0));
    return false;
}

std::string LedgerPeriod(const char *name)
{
    char period[8];
    SlPeriodKey(name, period, sizeof period);
    return period;
}

void LogLine(const std::string &text) { printlog(text.c_str()); }

void PrintLine(const char *block, const char *f1, const char *v1, const char *f2, const char *v2)
{
    KeepStatus keep;
    useprint("sys_form1", 0);
    printfld(block, f1, v1, f2, v2);
}

// The log gets the notice in either case; the popup needs an attended run in which questions can
// be asked.
void Notice(const RunState &run, const char *id, const char *a, const char *b)
{
    LogLine(fmsg(id, a, b, 0));
    if (run.attended && FileLockCanAsk()) fpopmsg(id, a, b);
}

// The first failure sets the message and the retry mark, and later ones change neither. Call it
// before another file operation replaces the status it reads.
void Fail(RunState &run, const char *id, const std::string &a, const std::string &b)
{
    if (!run.failed) {
        const int status = *Geterrcode();
        if (status == LOCKED || status == REFUSED) run.retry = true;
        run.failure = fmsg(id, a.c_str(), b.c_str(), 0);
    }
    run.failed = true;
}

// SIGKILL cannot be caught, so the run stops without destructors or flushing, as in a real crash.
// Nothing happens unless the environment variable names exactly this point.
void TestKillPoint(const char *variable, const std::string &point)
{
    const char *at = std::getenv(variable);
    if (at && point == at) raise(SIGKILL);
}

// The transaction fills 24 columns, so page 7 always adds "/007" at the same place.
std::string PageKey(const std::string &transaction, int page)
{
    return fieldtext::printed("%-24.24s/%03d", transaction.c_str(), page);
}

// The batch must be filled out to its six characters, since a shorter text would compare its
// terminator with the row.
bool InBatch(const SlcashRec &row, const std::string &batch)
{
    return std::strncmp(row.batch_key, batch.c_str(), 6) == 0;
}

// Takes the row at the key itself or, if missing, the next one. Gives 1 for a row, 0 at the end,
// -1 on an error and -2 when locked. The key moves just on 1, and then to the row read, so a call
// with it unchanged reads that row again.
int ReadAfter(int handle, std::string &key, int lock, SlcashRec &row, SlcashX *ext, int refund)
{
    constexpr size_t kTransactionKey = 24;
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    SlcashSqlReadEqual(handle, k, lock, &row, ext, refund);
    int status = *Geterrcode();
    if (status == MISSING) {
        // Filled again, so that the search starts from the caller's key whatever the first read
        // left in the buffer.
        fieldtext::copy(k, key.c_str());
        SlcashSqlReadNext(handle, k, lock, &row, ext, refund);
        status = *Geterrcode();
    }
    if (status == LOCKED) return -2;
    if (status == ENDFILE || status == MISSING) return 0;
    if (status < 0) return -1;
    key = std::string(row.batch_key, kTransactionKey) + std::string(row.page, 4);
    return 1;
}

// The row's contents are dropped; the call is made for the lock and the status.
bool HoldPage(int handle, const std::string &transaction, int page, int refund)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, PageKey(transaction, page).c_str());
    SlcashRec row;
    SlcashSqlReadEqual(handle, k, 1, &row, nullptr, refund);
    return *Geterrcode() >= 0;
}

// Closed before removal, and removed under the same rmc path they were made with. The names
// outlive closing, so files closed earlier go too.
void RemoveTransferFiles(PostingFileSet &files)
{
    PostingFileSetClose(&files);
    for (auto &kind : files.names)
        for (auto &name : kind)
            if (name[0]) std::remove(rmc(name));
}

}  // namespace slrun
