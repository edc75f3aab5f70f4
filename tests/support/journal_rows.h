// Sales-ledger journal rows ("sljrn.m") for the journal batch posting: a page
// of a journal with its amounts, allocations, period and control code, built
// through the journal's typed record and written through the table layer.
#ifndef TESTS_SUPPORT_JOURNAL_ROWS_H
#define TESTS_SUPPORT_JOURNAL_ROWS_H

#include <cstring>
#include <string>
#include <vector>

#include "ansisql.h"
#include "cash_line_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "rowlayouts.h"
#include "slcashrecs.h"
#include "sljournalrecs.h"
#include "tables.h"

namespace jrnrows {

// A journal page of period 05 of 2026, unposted, dated 10/05/26; unless
// given, its outstanding value is what its allocations leave of it: a
// credit of -130 allocated 100 and 30 to invoices leaves nothing.
struct Journal {
    const char *batch = "SJA001";
    const char *account = "C1";
    const char *reference = "JRN1";
    int page = 1;
    double amount = 0;
    std::vector<cashrows::Allocation> slots = {};
    const char *currency = "";
    const char *posted = "N";
    const char *control_code = "";
    const char *year = "2026";
    const char *period = "05";
    double outstanding = 0;
    bool outstanding_given = false;
    const char *kind = "";                 // the row's journal kind: "W" a bill of exchange
    std::vector<int> vat_done = {};        // slots whose VAT is already dealt with ("y")
};

inline SlJournalLine line_of(const Journal &j)
{
    const cashrows::Line base =
        cashrows::line(j.batch, j.account, j.reference, j.page, j.currency, j.amount, j.slots);
    SlJournalLine l;
    std::memcpy(&l, &base.rec, sizeof l);
    fieldtext::copy(l.tran_date, "10/05/26");
    fieldtext::copy(l.posting_date, "10/05/26");
    fieldtext::copy(l.posted, j.posted);
    fieldtext::copy(l.control_code, j.control_code);
    fieldtext::copy(l.year, j.year);
    fieldtext::copy(l.period, j.period);
    fieldtext::copy(l.analysis_1, "AN1");
    double left = j.amount;
    for (const cashrows::Allocation &a : j.slots) left += a.amount;
    l.outstanding = j.outstanding_given ? j.outstanding : left;
    return l;
}

// Writes the page (with its extension when it has a kind or marks); true
// when stored.
inline bool put(const Journal &j)
{
    const SlJournalLine l = line_of(j);
    SlcashRec rec;
    std::memcpy(&rec, &l, sizeof rec);
    SljrnX journal{};
    fieldtext::copy(journal.jrn_type, j.kind);
    for (int slot : j.vat_done) journal.rec_vat_sel[(slot - 1) * SLCASH_MARK_WIDTH] = 'y';
    SlcashX ext;
    static_assert(sizeof ext == sizeof journal, "the journal's extension");
    std::memcpy(&ext, &journal, sizeof ext);
    const bool extended = *j.kind || !j.vat_done.empty();
    const int handle = FileHandle(TABLE_SLJRN, 2);
    if (handle < 0) return false;
    // The cash-row writer stores a row's extension in the journal table's
    // own extension files only while the journal switch is set, as the
    // posting sets it; otherwise in the cash table's, where the journal's
    // kind and marks have no column and are lost.
    const int before = SlcashJournalSwitch(3, 0);
    if (extended) SlcashJournalSwitch(4, -1);
    const bool written = SlcashSqlWrite(handle, &rec, extended ? &ext : nullptr, 0) >= 0 && *Geterrcode() >= 0;
    SlcashJournalSwitch(4, before);
    return written;
}

}  // namespace jrnrows
#endif
