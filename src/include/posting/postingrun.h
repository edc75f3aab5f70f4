/* What the sales-ledger batch postings (cash and refunds, journals) share
 * about a run: its log and print lines, the messages an operator sees when
 * one can answer, the failure that rolls the run back, the reading of the
 * batch's rows in key order, a test's crash points, and the removal of the
 * run's transfer files. */
#ifndef POSTING_POSTINGRUN_H
#define POSTING_POSTINGRUN_H

#include <string>

#include "posting_services.h"
#include "postingfiles.h"
#include "slrecs.h"
#include "xstructs.h"

namespace slrun {

// The state of one attempt of a run: whether it may ask, whether it failed
// and why, and whether the failure is worth another attempt (a row or the
// database held by another process).
struct RunState {
    bool attended = false;
    bool failed = false, retry = false;
    std::string failure;
    void ResetFailure()
    {
        failed = retry = false;
        failure.clear();
    }
};

// A system key's value, trimmed.
std::string Setting(const char *name);
// The ledger's period of the named period key ("SLPERIOD" and the like).
std::string LedgerPeriod(const char *name);

// The transaction's customer, read without a lock; a missing one is logged
// ("cust_err") and the transaction passed over. The status word is kept.
bool ReadCustomer(const std::string &account, SlcustRec &customer);

// A line of the run log.
void LogLine(const std::string &text);
// One block of the system print form "sys_form1", the status word kept.
void PrintLine(const char *block, const char *f1, const char *v1, const char *f2 = nullptr,
               const char *v2 = nullptr);
// A message the operator sees when one can answer, and the run log always.
void Notice(const RunState &run, const char *id, const char *a = "", const char *b = "");
// A write the run cannot go on without: the run is rolled back. The first
// failure is the one kept; a row held elsewhere or a busy database makes it
// worth another attempt.
void Fail(RunState &run, const char *id, const std::string &a = "", const std::string &b = "");

// A test's crash: the process ends without a word when the environment
// variable names this point.
void TestKillPoint(const char *variable, const std::string &point);

// "<transaction key, 24><"/" and the page, 3>".
std::string PageKey(const std::string &transaction, int page);
// The row belongs to the batch (its first six characters).
bool InBatch(const SlcashRec &row, const std::string &batch);
// The first row at or after key through the handle of a batch table (the
// refund table when refund is set; ext may be null): 1 read (key then
// names it), 0 at the end, -1 unreadable, -2 held by another process (only
// when lock is set).
int ReadAfter(int handle, std::string &key, int lock, SlcashRec &row, SlcashX *ext, int refund);

// Page n of a transaction read again with its lock, before it is rewritten:
// the later pages of a transaction are read without one. true when held.
bool HoldPage(int handle, const std::string &transaction, int page, int refund);

// Closes the run's nominal transfer files and removes them.
void RemoveTransferFiles(PostingFileSet &files);

}  // namespace slrun

#endif
