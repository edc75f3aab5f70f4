// The order header's own audit trail. The callers (order maintenance, the
// EC trade statistics) call around their own reads and writes, so every
// entry point leaves the status word as the caller left it: the caller's
// outcome must survive the audit work.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "opaudit.h"
#include "oprecs.h"
#include "picklistrecs.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"
#include "vatrecs.h"

// Records changes to the order header and its EC record as audit rows, a row holding one column's
// value. The caller first saves a record's image in a slot; an amendment is compared with that
// image column by column, a deletion is written from it, and a creation needs no image. The column
// list is read from the audit dictionary on first use and kept with the images in one state until
// a reset clears both. Where the dictionary names a reason type, a reason row follows the audit
// row.
struct OpAuditColumns {
    std::map<std::string, OpAuditEntry> entries;   // table name (20) + column name (20)
};

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

constexpr int kSlots = 6;
constexpr int kHeaderTable = TABLE_OPHEAD;    // 44
constexpr int kEcTable = TABLE_OPHEADE;       // 37
constexpr const char *kHeaderName = "sop_order_header";
constexpr const char *kEcName = "sop_header_ec";
constexpr int kTextMax = 40;

// The audit dictionary names the tables by their names in the order
// programs; this system's dictionary knows them as below.
const char *own_table_name(const std::string &audit_name)
{
    if (audit_name == kHeaderName) return "op_header";
    if (audit_name == kEcName) return "ec_op_header";
    return nullptr;
}

struct State {
    OpheadRec header[kSlots];
    OpheadeRec ec[kSlots];
    // Set before the tables are described, so a failure is reported once and not tried again until
    // a reset.
    bool attempted = false;
    bool have_list = false;
    OpAuditColumns *list = nullptr;
    TableDescription *header_desc = nullptr;
    TableDescription *ec_desc = nullptr;
    State()
    {
        std::memset(header, 0, sizeof header);
        std::memset(ec, 0, sizeof ec);
    }
};

State &state()
{
    static State s;
    return s;
}

void reset_state()
{
    State &s = state();
    if (s.header_desc) db_undescribe(s.header_desc);
    if (s.ec_desc) db_undescribe(s.ec_desc);
    s.header_desc = s.ec_desc = nullptr;
    // The list object itself stays for reuse; with have_list false it is not handed out until the
    // dictionary is read again.
    if (s.list) s.list->entries.clear();
    s.attempted = s.have_list = false;
    std::memset(s.header, 0, sizeof s.header);
    std::memset(s.ec, 0, sizeof s.ec);
}

[[maybe_unused]] const int registered = RegisterRunState(reset_state);

bool audited_table(char table) { return table == kHeaderTable || table == kEcTable; }
bool valid_slot(int slot) { return slot >= 0 && slot < kSlots; }
const char *audit_name(char table) { return table == kHeaderTable ? kHeaderName : kEcName; }
// Expects table and slot to have been checked already: a table other than the header's is taken as
// the EC one, and slot indexes the array directly.
void *slot_image(char table, int slot)
{
    State &s = state();
    return table == kHeaderTable ? static_cast<void *>(&s.header[slot]) : static_cast<void *>(&s.ec[slot]);
}
size_t record_size(char table) { return table == kHeaderTable ? sizeof(OpheadRec) : sizeof(OpheadeRec); }

int32_t int_at(const char *p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
double double_at(const char *p)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The dictionary comparison: texts as stored without trailing blanks,
// numbers as numbers, floating point at six decimals.
bool same_value(const ColumnDescription &c, const char *a, const char *b)
{
    switch (c.type) {
    case 1:
    case 53:
        return trimmed(a, static_cast<size_t>(c.width)) == trimmed(b, static_cast<size_t>(c.width));
    case 3:
    case 7:
        return int_at(a) == int_at(b);
    case 5:
        // Equal at six decimals: 1.0000001 and 1.0000002 both become 1000000, while 1.000001
        // becomes 1000001 and differs from them.
        return std::llround(double_at(a) * 1e6) == std::llround(double_at(b) * 1e6);
    default:
        return true;
    }
}

}  // namespace

const OpAuditColumns *OpAuditColumnList(void)
{
    State &s = state();
    if (s.attempted) return s.have_list ? s.list : nullptr;
    s.attempted = true;
    s.header_desc = db_describe(own_table_name(kHeaderName), 0);
    s.ec_desc = db_describe(own_table_name(kEcName), 0);
    if (!s.header_desc || !s.ec_desc) {
        fpopmsg("aud_db_desc_failed");
        return nullptr;
    }
    s.have_list = true;
    static OpAuditColumns columns;
    s.list = &columns;
    columns.entries.clear();
    OpAuditDictRec row;
    char key[DBI_KEY_SIZE];
    // Forty blanks, the width of table name plus column name, start the read at the low end of the
    // key.
    std::memset(key, ' ', 40);
    key[40] = '\0';
    // When the direct read finds no row at the blank key, MISSING lets the next read go on from
    // there; another failure ends the load.
    for (bool st = FileReadRow(TABLE_OPAUDD, 1, 'D', 1, key, 0, row) ||
                       (*Geterrcode() == MISSING && FileReadRow(TABLE_OPAUDD, 1, 'N', 1, key, 0, row));
         st;
         st = FileReadRow(TABLE_OPAUDD, 1, 'N', 1, key, 0, row)) {
        const std::string table = trimmed(row.table_name, sizeof row.table_name);
        const std::string column = trimmed(row.column_name, 20);
        if (!own_table_name(table)) continue;
        const TableDescription *desc = table == kHeaderName ? s.header_desc : s.ec_desc;
        ColumnDescription *col = nullptr;
        int index = 0;
        if (CheckColumnType(desc, column.c_str(), 'A', 1, &col, &index) <= 0 || !col) continue;
        OpAuditEntry e;
        e.dict = row;
        e.column = *col;
        // Both names are padded to 20, so sop_header_ec is followed by seven blanks and a table's
        // columns lie together in the map. A second entry for the same column replaces the first.
        columns.entries[fieldtext::printed("%-20.20s%-20.20s", table.c_str(), column.c_str())] = e;
    }
    Seterrcode(NOERROR);
    return &columns;
}

int OpAuditEventWanted(const OpAuditEntry *entry, char event)
{
    const OpAuditDictRec &d = entry->dict;
    const char *flag = event == 'C' ? d.audit_create : event == 'A' ? d.audit_amend : d.audit_delete;
    return flag[0] == 'Y' ? 1 : 0;
}

// Places the value in the field for its type, draws a sequence number, writes the audit row and
// then, if a reason type is set, asks for the reason and writes that. A failed step is shown on
// the screen; the caller is not told.
void OpAuditWriteRow(const char *table_name, const char *key_record, char event, const char *column_name,
                     const OpAuditEntry *entry, const char *old_value, const char *value)
{
    OpAuditRec row;
    OpAuditReasonRec reason;
    std::memset(&row, 0, sizeof row);
    std::memset(&reason, 0, sizeof reason);
    const ColumnDescription &c = entry->column;
    switch (c.type) {
    case 1:
        // Cut at 40 characters or the column's width, whichever is less: a 60-character column
        // keeps its first 40.
        fieldtext::copy(row.text_value, std::string(value, strnlen(value, std::min(c.width, kTextMax))).c_str());
        break;
    case 3: row.int_value = int_at(value); break;
    case 5: row.dbl_value = double_at(value); break;
    case 7: row.day_value = int_at(value); break;
    case 53: fieldtext::copy(row.date_text, std::string(value, strnlen(value, std::min(c.width, 8))).c_str()); break;
    default: return;
    }
    char sequence[13];
    if (!OpAuditNextSequence(sequence)) {
        fpopmsg("audit_sequence");
        return;
    }
    // The order number is taken from the very start of the record, so key_record must begin with
    // it.
    const std::string order(key_record, strnlen(key_record, sizeof row.order_no));
    char key[DBI_KEY_SIZE];
    OpAuditRecKey1(key, table_name, order.c_str(), sequence);
    // The key's three fields follow one another: each pad's terminator lands
    // on the next field, which is written after it.
    fieldtext::pad(row.table_name, table_name, sizeof row.table_name);
    fieldtext::pad(row.order_no, order.c_str(), sizeof row.order_no);
    fieldtext::copy(row.seq_no, sequence);
    row.event[0] = event;
    fieldtext::copy(row.column_name, trimmed(column_name, 20).c_str());
    row.column_type = c.type;
    gettime();
    row.change_date = datchk(Getsysdate());
    row.change_time = static_cast<int32_t>(systimn(Getsystime()));
    fieldtext::copy(row.user_name, ch_getuser());
    fieldtext::copy(row.program, getprog());
    if (!FileWriteRow(TABLE_OPAUD, 2, row, 0)) {
        fpopmsg("audit_write_failed", trimmed(key).c_str());
        return;
    }
    if (blank(entry->dict.reason_type, 3)) return;
    std::memcpy(reason.seq_no, row.seq_no, 12);
    std::memcpy(reason.reason_type, entry->dict.reason_type, 3);
    // Asked after the audit row is written, so the change is on record even while the form waits
    // for an answer.
    OpAuditReasonInput(entry, &reason, &row, old_value, value);
    if (!FileWriteRow(TABLE_OPAUDR, 2, reason, 0))
        fpopmsg("reason_write_failed", reason.seq_no);
}

void OpAuditWriteTable(const char *table_name, const char *old_record, const char *new_record,
                       const char *key_record, char event)
{
    const OpAuditColumns *list = OpAuditColumnList();
    if (!list) return;
    const std::string prefix = fieldtext::printed("%-20.20s", table_name);
    // The 20-character prefix sorts before the full keys that start with it, so lower_bound lands
    // on the table's first column; the walk ends at the first key of another table.
    for (auto it = list->entries.lower_bound(prefix);
         it != list->entries.end() && it->first.compare(0, 20, prefix) == 0; ++it) {
        const OpAuditEntry &e = it->second;
        if (!OpAuditEventWanted(&e, event)) continue;
        const char *now = new_record + e.column.offset;
        // The event test comes first because the old pointer is null for C and D; an amendment is
        // the one event with a record to compare.
        if (event == 'A' && same_value(e.column, old_record + e.column.offset, now)) continue;
        OpAuditWriteRow(table_name, key_record, event, e.dict.column_name, &e,
                        old_record ? old_record + e.column.offset : nullptr, now);
    }
}

extern "C" {

void OpAuditSaveImage(int slot, char table, const void *record)
{
    KeepStatus keep;
    // After a failed read the slot keeps the image it had.
    if (*Geterrcode() < 0 || !valid_slot(slot) || !audited_table(table) || !record) return;
    std::memcpy(slot_image(table, slot), record, record_size(table));
}

void OpAuditCreate(char table, const void *record)
{
    KeepStatus keep;
    if (*Geterrcode() < 0 || !audited_table(table) || !record) return;
    // Worked from a copy, so the audit does not depend on the caller's buffer while a reason form
    // runs.
    std::string copy(static_cast<const char *>(record), record_size(table));
    OpAuditWriteTable(audit_name(table), nullptr, copy.data(), copy.data(), 'C');
}

void OpAuditAmend(int slot, char table, const void *record)
{
    KeepStatus keep;
    if (!valid_slot(slot) || !audited_table(table) || !record) return;
    std::string before(static_cast<const char *>(slot_image(table, slot)), record_size(table));
    std::string after(static_cast<const char *>(record), record_size(table));
    OpAuditWriteTable(audit_name(table), before.data(), after.data(), after.data(), 'A');
    // The slot moves on to the new record: after amendments from 10 to 12 and then to 15, the
    // second is compared with 12.
    std::memcpy(slot_image(table, slot), after.data(), after.size());
}

void OpAuditDelete(int slot, char table)
{
    KeepStatus keep;
    if (!valid_slot(slot) || !audited_table(table)) return;
    // No record is passed for a deletion, so the saved image supplies both the values and the
    // order number.
    std::string image(static_cast<const char *>(slot_image(table, slot)), record_size(table));
    OpAuditWriteTable(audit_name(table), nullptr, image.data(), image.data(), 'D');
}

// Fills out with 12 characters and a terminator, so the buffer needs 13 bytes; returns 0 when no
// number could be drawn.
int OpAuditNextSequence(char *out)
{
    int status = 0;
    const char *mode = SysKeyRead("CEAUSEQNO", 1 + 4, &status);
    char runtime[32] = "";
    if (status != 0 || trimmed(mode) == "SEQNO") {
        if (seqno(runtime, 0) != 0) return 0;
        std::snprintf(out, 13, "%-12.12s", runtime);
        return 1;
    }
    // The counter is shared by every user of the company: stepped under its
    // row lock, so no two rows share a number.
    std::string given;
    // An empty counter is seeded from seqno, otherwise it goes up by one; 999999999999 would
    // become 13 digits long and is refused.
    const bool ok = StepSysKeyCounter("CEAUSEQNO", [&](const std::string &stored, std::string &next) {
        if (!stored.empty()) next = std::to_string(std::atoll(stored.c_str()) + 1);
        else if (seqno(runtime, 0) == 0) next = trimmed(runtime);
        return !next.empty() && next.size() <= 12;
    }, given);
    // Right-aligned, so text order follows number order: 9 sorts before 10.
    if (ok) std::snprintf(out, 13, "%12.12s", given.c_str());
    return ok ? 1 : 0;
}

void OpAuditReset(void) { reset_state(); }

}
