// The wide tables read and written through their compact stored rows while
// the database keeps them (Ansisql): the converters, the engine of the
// generated access functions, and the summary rows of the cash batches.
#include "ansisql.h"

#include <cstring>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "plrecs.h"
#include "predicates.h"
#include "rowlayouts.h"
#include "runstate.h"
#include "scopes.h"
#include "slrecs.h"
#include "tables.h"

namespace {

// Entry k of a segment lies at its offset plus k element sizes.
void copy_entry(const RowSegment &s, char *to, const char *from)
{
    switch (s.type) {
    case ROW_TEXT: {
        // The whole element is written, so a target not cleared first keeps
        // nothing of its old text behind the new one's terminator.
        const size_t n = strnlen(from, (size_t)s.element_size - 1);
        std::memcpy(to, from, n);
        std::memset(to + n, 0, (size_t)s.element_size - n);
        break;
    }
    default:
        std::memcpy(to, from, (size_t)s.element_size);
        break;
    }
}

// Where the record goes while a call runs: straight into the caller's buffer
// with full rows, else a cleared row of the compact size converted after.
struct RowBuffer {
    const RowLayout &layout;
    void *record;
    std::vector<char> row;

    RowBuffer(const RowLayout &l, void *rec) : layout(l), record(rec)
    {
        if (Ansisql()) row.assign((size_t)l.row_size, '\0');
    }
    void *target() { return row.empty() ? record : row.data(); }
    int size() const { return row.empty() ? layout.record_size : layout.row_size; }
    // A read that found its row fills the caller's record; a failed one leaves it.
    int after_read(int status)
    {
        if (status >= 0 && !row.empty()) RowConvert(&layout, 0, row.data(), record);
        *Geterrcode() = status;
        return status;
    }
};

// The record as the table is written: the compact row when the database keeps it.
struct WriteBuffer {
    std::vector<char> row;
    const void *data;
    int size;

    WriteBuffer(const RowLayout &l, const void *record) : data(record), size(l.record_size)
    {
        if (!Ansisql()) return;
        row.assign((size_t)l.row_size, '\0');
        RowConvert(&l, 1, row.data(), const_cast<void *>(record));
        data = row.data();
        size = l.row_size;
    }
};

int kept(int status)
{
    *Geterrcode() = status;
    return status;
}

// The table a call works on. The sales cash functions that take a refund flag
// choose: refunds, else the cash journal while the journal switch is set (the
// walk through slot 0 never goes to the journal), else the cash table.
int chosen_table(const WideCall &c, int refund)
{
    const WideFamily &f = *c.family;
    if (!c.choice) return f.table;
    if (refund) return f.refund_table;
    if (c.operation != WIDE_NEXT && SlcashJournalSwitch(3, 0)) return f.journal_table;
    return f.table;
}

bool every_extension(const WideCall &c, int table)
{
    return table != c.family->table || (!c.only && !c.leave_out);
}

// A refund or journal table takes every extension file of its own; the cash
// table those the call names.
void select_extensions(const WideCall &c, int table)
{
    if (every_extension(c, table)) {
        SelectExtensions(table, -1);
        return;
    }
    if (c.only) {
        for (const int *t = c.only; *t; ++t) SelectExtensions(table, *t);
        return;
    }
    SelectExtensions(table, -1);
    if (FXContext *fx = FXContextIfAny(table))
        for (int i = 0; i < fx->ngroups; ++i)
            if (fx->groups[i].table == c.leave_out) fx->groups[i].selected = 0;
}

void store_base(const WideCall &c, int table, int handle, const WriteBuffer &w, const void *ext)
{
    const WideFamily &f = *c.family;
    if (ext) {
        select_extensions(c, table);
        if (c.operation == WIDE_WRITE) FileWriteX(table, 0, handle, w.data, ext, c.flag, w.size, f.ext_size);
        else FileRewriteX(table, 0, handle, w.data, ext, nullptr, w.size, f.ext_size);
    } else if (c.operation == WIDE_WRITE) {
        AWrite(handle, w.data, w.size, c.flag);
    } else {
        ARewrite(handle, w.data, w.size, 1);
    }
}

constexpr int kSummarySlot = 2;
// The batch (the summary row's key) and the page of a wide cash record.
struct CashKey {
    const char *batch;
    const char *page;
};
static_assert(sizeof(SlcashRec::batch_key) == sizeof(SlcashhRec::batch_key) &&
              sizeof(PlcashRec::batch_key) == sizeof(PlcashhRec::batch_key) &&
              sizeof(PlcashhRec::batch_key) == sizeof(PljrnhRec::batch_key));
constexpr size_t kBatchLength = sizeof(PlcashhRec::batch_key);

CashKey cash_key_of(enum WideSummary kind, const void *record)
{
    if (kind == WIDE_SALES_SUMMARY) {
        const auto *sales = static_cast<const SlcashRec *>(record);
        return {sales->batch_key, sales->page};
    }
    const auto *purchase = static_cast<const PlcashRec *>(record);
    return {purchase->batch_key, purchase->page};
}

// Only the first page of a batch has a summary row, and only while the
// company keeps them (purchase summaries under a switch of their own too).
bool keeps_summary(enum WideSummary kind, const void *record)
{
    if (kind == WIDE_NO_SUMMARY) return false;
    if (std::memcmp(cash_key_of(kind, record).page, "/001", 4) != 0) return false;
    return kind == WIDE_SALES_SUMMARY ? IsDa0848Installed() != 0 : IsDa1132WithDa0848() != 0;
}

// The summary table a write keeps: purchase cash batches ('C' second in the
// key) apart from the other purchase cash journals.
int summary_table(enum WideSummary kind, const void *record)
{
    if (kind == WIDE_SALES_SUMMARY) return TABLE_SLCASHH;
    return cash_key_of(kind, record).batch[1] == 'C' ? TABLE_PLCASHH : TABLE_PLJRNH;
}

const RowLayout &summary_layout(enum WideSummary kind)
{
    return kind == WIDE_SALES_SUMMARY ? kSlcashSummaryLayout : kPlcashSummaryLayout;
}

// Reads the summary row of the record's batch on the summary slot: 1 found,
// 0 missing, -1 when the read failed otherwise (the status word says why).
int find_summary(int table, enum WideSummary kind, const void *record)
{
    char key[kBatchLength + 1];
    std::memcpy(key, cash_key_of(kind, record).batch, kBatchLength);
    key[kBatchLength] = '\0';
    std::vector<char> scratch((size_t)summary_layout(kind).row_size, '\0');
    if (FileRead(table, kSummarySlot, 'D', 1, key, 0, scratch.data(), 0)) return 1;
    return *Geterrcode() == MISSING ? 0 : -1;
}

// Writes or rewrites the summary row; true when it is stored. A read that
// failed for any reason but a missing row fails the step rather than writing
// a second row.
bool keep_summary(int table, enum WideSummary kind, const void *record)
{
    const RowLayout &layout = summary_layout(kind);
    std::vector<char> row((size_t)layout.row_size);
    RowSummarize(&layout, row.data(), record);
    const int found = find_summary(table, kind, record);
    if (found < 0) return false;
    if (found) return FileRewrite(table, kSummarySlot, row.data()) != 0;
    return FileWrite(table, kSummarySlot, row.data(), 1) != 0;
}

bool erase_summary(int table, enum WideSummary kind, const void *record)
{
    const int found = find_summary(table, kind, record);
    if (found <= 0) return found == 0;
    return FileErase(table, kSummarySlot) != 0;
}

// A summary step of its own: 1 when done or not called for, else 0 with the
// status word of the failing call.
int summary_step(enum WideSummary kind, int table, const void *record,
                 bool (*step)(int, enum WideSummary, const void *))
{
    if (!keeps_summary(kind, record)) return 1;
    return step(table ? table : summary_table(kind, record), kind, record) ? 1 : 0;
}

int journal_switch = 0;
void forget_journal_switch() { journal_switch = 0; }
const int journal_switch_registered = RegisterRunState(forget_journal_switch);

} // namespace

extern "C" {

void RowConvert(const RowLayout *layout, int to_row, void *row, void *record)
{
    std::memset(to_row ? row : record, 0, (size_t)(to_row ? layout->row_size : layout->record_size));
    RowCopyKept(layout, to_row, row, record);
}

void RowCopyKept(const RowLayout *layout, int to_row, void *row, void *record)
{
    char *r = static_cast<char *>(row), *rec = static_cast<char *>(record);
    for (int i = 0; i < layout->segment_count; ++i) {
        const RowSegment &s = layout->segments[i];
        for (int k = 0; k < s.entries; ++k) {
            char *at_row = r + s.row_offset + k * s.element_size;
            char *at_record = rec + s.record_offset + k * s.element_size;
            if (to_row) copy_entry(s, at_row, at_record);
            else copy_entry(s, at_record, at_row);
        }
    }
}

void NljrnRowConvert(int to_row, void *row, void *record) { RowConvert(&kNljrnRowLayout, to_row, row, record); }
void SlcashRowConvert(int to_row, void *row, void *record) { RowConvert(&kSlcashRowLayout, to_row, row, record); }
void PlcashRowConvert(int to_row, void *row, void *record) { RowConvert(&kPlcashRowLayout, to_row, row, record); }

void RowSummarize(const RowLayout *layout, void *row, const void *record)
{
    char *r = static_cast<char *>(row);
    const char *rec = static_cast<const char *>(record);
    std::memset(r, '0', (size_t)layout->row_size);
    for (int i = 0; i < layout->segment_count; ++i) {
        const RowSegment &s = layout->segments[i];
        for (int k = 0; k < s.entries; ++k) {
            char *to = r + s.row_offset + k * s.element_size;
            const char *from = rec + s.record_offset + k * s.element_size;
            if (s.type != ROW_TEXT) {
                std::memcpy(to, from, (size_t)s.element_size);
                continue;
            }
            const size_t n = strnlen(from, (size_t)s.element_size - 1);
            std::memcpy(to, from, n);
            to[n] = '\0';
        }
    }
}

int WideRead(const WideCall *c, int handle, char *key, int index, int lock, void *record, void *ext, int refund)
{
    const WideFamily &f = *c->family;
    RowBuffer b(*f.layout, record);
    if (ext) {
        const int table = chosen_table(*c, refund);
        select_extensions(*c, table);
        // A read of some extension files leaves the others' columns alone.
        FileReadX(table, 0, handle, c->mode, index, key, lock, b.target(), ext, every_extension(*c, table) ? 1 : 0,
                  b.size(), f.ext_size);
    } else {
        ARead(handle, ModeNumber(c->mode), key, index, lock, b.target(), b.size());
    }
    return b.after_read(*Geterrcode());
}

// The summary row of the batch is kept only when the record itself was
// stored, and in the same transaction: a failure of either leaves neither.
int WideStore(const WideCall *c, int handle, const void *record, const void *ext, int refund)
{
    const WideFamily &f = *c->family;
    const WriteBuffer w(*f.layout, record);
    const int table = chosen_table(*c, refund);
    const bool summary = c->summary && !refund && keeps_summary(f.summary, record);
    TransactionScope tx;
    if (summary) tx.begin();
    store_base(*c, table, handle, w, ext);
    int status = *Geterrcode();
    bool stored = status >= 0;
    if (stored && summary) {
        stored = keep_summary(summary_table(f.summary, record), f.summary, record);
        if (!stored) status = *Geterrcode();
    }
    if (!tx.end(stored) && stored) status = ERROR;
    return kept(status);
}

int WideNext(const WideCall *c, int table, char *key, void *record, void *ext, int refund)
{
    const WideFamily &f = *c->family;
    if (!table) table = chosen_table(*c, refund);
    // Another table's record would be taken apart by this layout.
    if (FileRecordLength(table) != f.layout->record_size) return kept(ERROR);
    RowBuffer b(*f.layout, record);
    SelectExtensions(table, -1);
    FileReadX(table, 0, -1, 'N', 1, key, 0, b.target(), ext, 1, b.size(), f.ext_size);
    return b.after_read(*Geterrcode());
}

int SlcashJournalSwitch(int request, int value)
{
    if (!IsDa1168Installed()) return 0;
    if (request == 4) journal_switch = value;
    return request == 3 ? journal_switch : 0;
}

int SlcashHeaderUpdate(const void *record) { return summary_step(WIDE_SALES_SUMMARY, 0, record, keep_summary); }
int SlcashHeaderErase(const void *record)
{
    return summary_step(WIDE_SALES_SUMMARY, TABLE_SLCASHH, record, erase_summary);
}
int PlcashHeaderUpdate(const void *record) { return summary_step(WIDE_PURCHASE_SUMMARY, 0, record, keep_summary); }
int PlcashHeaderErase(const void *record)
{
    return summary_step(WIDE_PURCHASE_SUMMARY, TABLE_PLCASHH, record, erase_summary);
}
int PljrnHeaderErase(const void *record)
{
    return summary_step(WIDE_PURCHASE_SUMMARY, TABLE_PLJRNH, record, erase_summary);
}

} // extern "C"
