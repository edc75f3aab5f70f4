// Later changes to a ledger document's header: the totals that the postings
// of its lines add up to. Only the fields named change; the header is
// unlocked whatever happens.
#include <cstdio>
#include <cstring>
#include <string>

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

// The header of company's document, read for update: the operator is
// asked while another process holds it (unattended, a bounded wait);
// inside a transaction a header held elsewhere is not waited for: the
// caller rolls back and waits outside it.
int read_header(const char *company, const char *number, NldochRec *header)
{
    const char *key = NlDocKey(company, number);
    if (!*key) {
        printlog(fmsg("column_value_too_long", "company", NlDocCurrentCompany(), "8", 0));
        Seterrcode(ERROR);
        return ERROR;
    }
    const int policy = dbi_in_transaction() ? LOCK_GIVE_UP : NlDocLockPolicy();
    FileReadForUpdate(TABLE_NLDOCH, kUpdateSlot, key, header, nullptr, policy, 0);
    return *Geterrcode();
}

// The header changed by change and written again, unlocked whatever
// happens: 1 written, 0 not; a missing header answers missing.
template <class Change>
int update_header(const char *company, const char *number, int missing, Change change)
{
    NldochRec header;
    std::memset(&header, 0, sizeof header);
    const int status = read_header(company, number, &header);
    if (status < 0) {
        FileUnlock(TABLE_NLDOCH, kUpdateSlot);
        Seterrcode(status);
        return status == MISSING ? missing : 0;
    }
    change(header);
    const bool written = FileRewriteRow(TABLE_NLDOCH, kUpdateSlot, header) != 0;
    const int kept = *Geterrcode();
    FileUnlock(TABLE_NLDOCH, kUpdateSlot);
    Seterrcode(kept);
    return written ? 1 : 0;
}

int header_decimals(const NldochRec &header)
{
    return CurrDecimals(fieldtext::trimmed(header.currency, 3).c_str());
}

void set_totals(NldochRec &h, double base_debit, double base_credit)
{
    const int local = LocalDecimals();
    h.base_debit = voskround(base_debit, local);
    h.base_credit = voskround(base_credit, local);
}

void set_all_totals(NldochRec &h, double base_debit, double base_credit, double transaction_debit,
                    double transaction_credit)
{
    set_totals(h, base_debit, base_credit);
    const int decimals = header_decimals(h);
    h.currency_debit = voskround(transaction_debit, decimals);
    h.currency_credit = voskround(transaction_credit, decimals);
}

// Characters 18-22 of a caller's record: the reference a header may carry.
std::string reference_part(const char *record)
{
    const std::string text = record ? std::string(record, strnlen(record, 22)) : std::string();
    return text.size() > 17 ? text.substr(17) : std::string();
}

bool same_reference(const char *field, const std::string &value)
{
    return fieldtext::trimmed(field) == fieldtext::trimmed(value.c_str());
}

}  // namespace

extern "C" {

int NlDocSetAmounts(const char *number, double base_debit, double base_credit, double transaction_debit,
                    double transaction_credit, int project)
{
    // No header: nothing to total.
    return update_header("", number, 1, [&](NldochRec &h) {
        set_all_totals(h, base_debit, base_credit, transaction_debit, transaction_credit);
        fieldtext::copy(h.project_flag, project ? "Y" : "N");
    });
}

int NlDocSetTotals(const char *number, double base_debit, double base_credit)
{
    return update_header("", number, 0, [&](NldochRec &h) { set_totals(h, base_debit, base_credit); });
}

int NlJrnDocSetTotals(const char *number, double base_debit, double base_credit)
{
    return NlDocSetTotals(number, base_debit, base_credit);
}

int NlDocSetAllTotals(const char *number, double base_debit, double base_credit, double transaction_debit,
                      double transaction_credit)
{
    return update_header("", number, 0, [&](NldochRec &h) {
        set_all_totals(h, base_debit, base_credit, transaction_debit, transaction_credit);
    });
}

int NlDocSetStatus(const char *company, const char *number, const char *status)
{
    return update_header(company, number, 0, [&](NldochRec &h) {
        fieldtext::copy(h.status, fieldtext::printed("%-1.1s", status ? status : "").c_str());
    });
}

int NlDocReplaceReference(const char *company, const char *number, const char *old_record, const char *new_record)
{
    if (fieldtext::blank(number)) return 0;
    const std::string old_value = reference_part(old_record), new_value = reference_part(new_record);
    return update_header(company, number, 0, [&](NldochRec &h) {
        if (same_reference(h.reference_1, old_value)) fieldtext::copy(h.reference_1, new_value.c_str());
        else if (same_reference(h.reference_3, old_value)) fieldtext::copy(h.reference_3, new_value.c_str());
    });
}

}  // extern "C"
