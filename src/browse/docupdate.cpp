// Later changes to a ledger document's header: the totals that the postings
// of its lines add up to. Only the fields named change; the header is
// unlocked whatever happens.
#include <cstdio>
#include <cstring>

#include "currency.h"
#include "dbihdr.h"
#include "defs.h"
#include "docheader.h"
#include "doclinks.h"
#include "filea.h"
#include "fieldtext.h"
#include "filelock.h"
#include "korel.h"
#include "nlrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kUpdateSlot = 2;

// The header of the working company's document, read for update. Inside a
// transaction a header held elsewhere is not waited for: the caller rolls
// back and waits outside it.
int read_header(const char *number, NldochRec *header)
{
    const char *key = NlDocKey("", number);
    if (!*key) {
        printlog(fmsg("column_value_too_long", "company", NlDocCurrentCompany(), "8", 0), (const char *)nullptr);
        Seterrcode(ERROR);
        return ERROR;
    }
    const int policy = dbi_in_transaction() ? LOCK_GIVE_UP : LOCK_ASK;
    FileReadForUpdate(TABLE_NLDOCH, kUpdateSlot, key, header, nullptr, policy, 0);
    return *Geterrcode();
}

}  // namespace

extern "C" {

int NlDocSetAmounts(const char *number, double base_debit, double base_credit, double transaction_debit,
                    double transaction_credit, int project)
{
    NldochRec header;
    std::memset(&header, 0, sizeof header);
    const int status = read_header(number, &header);
    if (status < 0) {
        FileUnlock(TABLE_NLDOCH, kUpdateSlot);
        Seterrcode(status);
        return status == MISSING ? 1 : 0;   // no header: nothing to total
    }
    const int local = LocalDecimals();
    char currency[4];
    std::snprintf(currency, sizeof currency, "%.3s", header.currency);
    const int decimals = CurrDecimals(currency);
    header.base_debit = voskround(base_debit, local);
    header.base_credit = voskround(base_credit, local);
    header.currency_debit = voskround(transaction_debit, decimals);
    header.currency_credit = voskround(transaction_credit, decimals);
    fieldtext::copy(header.project_flag, project ? "Y" : "N");
    const bool written = FileRewriteRow(TABLE_NLDOCH, kUpdateSlot, header) != 0;
    const int kept = *Geterrcode();
    FileUnlock(TABLE_NLDOCH, kUpdateSlot);
    Seterrcode(kept);
    return written ? 1 : 0;
}

}  // extern "C"
