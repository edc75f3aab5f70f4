// Transfer orders of one sales order brought up to date. The whole order is
// one transaction: a run killed part way leaves the order as it was, and a
// rerun does the work again from the rows as they stand. A row another
// process holds is waited for with the transaction closed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "oprecs.h"
#include "picklistrecs.h"
#include "scopes.h"
#include "slrecs.h"
#include "stallocwait.h"
#include "syskeys.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// Rows that are read with a lock and then rewritten or unlocked go through this slot, while the
// plain scans use slot 1. A rewrite or unlock here therefore concerns the row last read through
// it.
constexpr int kSlot = 2;
// The customer extension holds this many warehouses side by side, 3 bytes apart, with their flags
// in a parallel field 2 bytes apart. Slot 4, for example, has its warehouse at offset 12 and its
// flag at offset 8.
constexpr int kWarehouseSlots = 10;
constexpr int kCustomerExtension = TABLE_SLCUSTSC;

}  // namespace

struct TransferOrderRun {
    // Filled by the step that met a locked row just before it returns false, and read by wait_for
    // once the try has ended, so each false return caused by a lock must note its row here first.
    stwait::Held held;
    std::set<std::string> listed;          // keys of the transfer orders created or reopened
    std::vector<std::string> log;          // shown once the order is kept
    bool interactive = false;
};

namespace {

using Run = TransferOrderRun;

// For fixed-width row fields that may fill their width without a terminator; reading stops at the
// width or at the first zero byte.
std::string text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

// The works-order transfer orders of the works module get no transfer orders.
bool works_order_transfer(const OpheadRec &h)
{
    if (!IsSysKeyYes("AW_INSTAL", "01")) return false;
    const std::string prefix = trimmed(GetSysKey("AWTRNPREF", "01"));
    // An order passes when its number starts with the prefix; with an empty prefix the comparison
    // covers no characters, so every order passes this test.
    if (trimmed(h.order_no, 10).compare(0, prefix.size(), prefix) != 0) return false;
    const std::string how = trimmed(GetSysKey("AWTYPEFLD", "01"));
    // The setting is one letter, R or T, to choose the field, optionally followed by ",ALL". With
    // "R" a region of "W1" counts because its first character is W; with "R,ALL" the whole trimmed
    // region must be "W", so "W1" does not. Any other form ends in false below.
    const bool all = how.size() > 2 && how.substr(1) == ",ALL";
    const char which = how.empty() ? ' ' : how[0];
    const char *field = which == 'R' ? h.region : which == 'T' ? h.territory : nullptr;
    if (!field || (how.size() != 1 && !all)) return false;
    return all ? trimmed(field) == "W" : field[0] == 'W';
}

// The customer's transfer warehouses: the flag of the first slot naming the
// warehouse decides.
bool transfer_warehouse(const SlcustX &x, const char *warehouse)
{
    const std::string wh = trimmed(warehouse, 2);
    for (int i = 0; i < kWarehouseSlots; ++i) {
        if (trimmed(x.warehouse + 3 * i, 3) != wh) continue;
        // The search ends at the first match whatever its flag says, so a second slot with the
        // same warehouse has no effect.
        return trimmed(x.transfer_ind + 2 * i, 2) == "y";
    }
    return false;
}

// A quick test made once for the customer: when no named warehouse carries the flag, the lines
// need not be read and locked at all.
bool takes_part(const SlcustX &x)
{
    for (int i = 0; i < kWarehouseSlots; ++i)
        if (!blank(x.warehouse + 3 * i, 3) && trimmed(x.transfer_ind + 2 * i, 2) == "y") return true;
    return false;
}

// The keys of the order's lines, read without locks.
std::vector<std::string> line_keys(const std::string &order)
{
    // The keys are gathered before any line is changed, so the callers can lock and rewrite rows
    // without a scan still running over the same table.
    std::vector<std::string> keys;
    OpdetRec line;
    char key[DBI_KEY_SIZE];
    OpdetRecKey1(key, order.c_str(), "");
    // The key has an empty line number, so the direct read normally finds nothing and reports
    // MISSING; the 'N' read then steps to the first row after it. Any other error ends the scan at
    // once.
    for (bool st = FileReadRow(TABLE_OPDET, 1, 'D', 1, key, 0, line) ||
                       (*Geterrcode() == MISSING && FileReadRow(TABLE_OPDET, 1, 'N', 1, key, 0, line));
         st;
         st = FileReadRow(TABLE_OPDET, 1, 'N', 1, key, 0, line)) {
        // The index runs on into the next order's lines, so a change in the first ten characters
        // marks the end.
        if (std::strncmp(line.order_no, order.c_str(), 10) != 0) break;
        keys.emplace_back(std::string(line.order_no, 10) + std::string(line.line_no, 4));
    }
    // The read that ended the scan leaves its error code behind; it is cleared so that later tests
    // of Geterrcode do not take it for their own.
    Seterrcode(NOERROR);
    return keys;
}

// The line read with its lock; false (held noted) when another process has it.
bool read_line(Run &run, const std::string &key, OpdetRec &line, bool &found)
{
    // There are three outcomes: true with found set means the row is in hand and locked, true
    // without found means the row could not be read for a reason other than a lock, and false
    // means it is locked elsewhere. A caller that does not rewrite a found row must unlock it.
    char k[DBI_KEY_SIZE];
    fieldtext::copy(k, key.c_str());
    found = FileReadRow(TABLE_OPDET, kSlot, 'D', 1, k, 1, line) != 0;
    if (!found && *Geterrcode() == LOCKED) {
        stwait::note_held(run.held, TABLE_OPDET, key, "to_detail_locked");
        return false;
    }
    return true;
}

bool set_line_link(Run &run, const std::string &key, const char *number)
{
    OpdetRec line;
    bool found = false;
    if (!read_line(run, key, line, found)) return false;
    // A line that has gone since its key was gathered needs no link, so this counts as success.
    if (!found) return true;
    // The number is padded or cut to ten characters, so an empty number becomes ten blanks, which
    // is how a link is cleared.
    const std::string want = fieldtext::printed("%-10.10s", number);
    // A line that already has the wanted link is not rewritten; its lock is released at once
    // instead.
    if (std::string(line.transfer_order, 10) == want && line.transfer_order[10] == '\0') {
        FileUnlock(TABLE_OPDET, kSlot);
        return true;
    }
    // The zero fill leaves a terminator after the ten characters, which the comparison above
    // expects when the line is next looked at.
    std::memset(line.transfer_order, 0, sizeof line.transfer_order);
    std::memcpy(line.transfer_order, want.data(), 10);
    return FileRewriteRow(TABLE_OPDET, kSlot, line) != 0;
}

// Makes the text under which an order is remembered in listed. Inserting and looking up both go
// through here, so the two must keep the same trimming or the lookup would miss.
std::string order_key(const TransferOrderRec &r)
{
    char key[TRANSFERORDERKEYTEXT_SIZE];
    return TransferOrderKey(key, r.to_type[0], text(r.warehouse, 2).c_str(), trimmed(r.number, 10).c_str());
}

}  // namespace

void TransferOrderLog(TransferOrderRun &run, int kind, const TransferOrderRec &row)
{
    // Kind 1 is an order put back in use, 2 a new one and 3 one marked deleted. Kinds 1 and 2 also
    // enter listed, which stops TidyTransferOrders from reporting the same order a second time.
    const char *id = kind == 1 ? "to_recreated" : kind == 2 ? "to_created" : kind == 3 ? "to_deleted" : "to_unknown";
    run.log.emplace_back(fmsg(id, trimmed(row.number, 10).c_str(), trimmed(row.warehouse, 2).c_str()));
    if (kind == 1 || kind == 2) run.listed.insert(order_key(row));
}

// Writes the caller's row as it stands, with the new status. The stored row is read to take the
// lock and to learn whether to add or rewrite, and its contents are not merged, so the row must be
// complete on entry.
bool SetTransferOrderStatus(TransferOrderRun &run, char status, TransferOrderRec &row)
{
    row.status[0] = status;
    // An order set to N is not on a pick list, so any number left from earlier use is blanked.
    if (status == 'N') fieldtext::copy(row.pick_list, "      ");
    char key[DBI_KEY_SIZE];
    TransferOrderKey(key, row.to_type[0], text(row.warehouse, 2).c_str(), text(row.number, 10).c_str());
    TransferOrderRec stored;
    const bool exists = FileReadRow(TABLE_STTORD, kSlot, 'D', 1, key, 1, stored) != 0;
    if (!exists && *Geterrcode() == LOCKED) {
        stwait::note_held(run.held, TABLE_STTORD, key, "to_locked");
        return false;
    }
    int written;
    if (!exists) {
        gettime();
        // The date is set when the row is first written; a rewrite keeps the date that the
        // caller's row brought with it.
        fieldtext::copy(row.date_written, Getsysdate());
        fieldtext::copy(row.pick_list, "      ");
        written = FileWriteRow(TABLE_STTORD, kSlot, row, 0);
    } else {
        written = FileRewriteRow(TABLE_STTORD, kSlot, row);
    }
    // Each change of status needs its audit row as well; if either write fails the caller gets
    // false and the order's transaction is not kept.
    return written != 0 && TransferAuditWrite(&row) == 1;
}

bool CreateTransferOrder(TransferOrderRun &run, char type, const char *warehouse, const char *order_no,
                         TransferOrderRec &row)
{
    std::memset(&row, 0, sizeof row);
    row.to_type[0] = type;
    std::memcpy(row.warehouse, fieldtext::printed("%-2.2s", warehouse).data(), sizeof row.warehouse);
    fieldtext::copy(row.sales_order, order_no);
    char number[11];
    // A failure to get the next number is treated as the counter row being held, so the whole
    // order is tried again after a wait.
    if (!NextTransferNumber(number)) {
        stwait::note_held(run.held, TABLE_SYSDIR, "STLASTTORD", nullptr);
        return false;
    }
    fieldtext::copy(row.number, number);
    return SetTransferOrderStatus(run, 'N', row);
}

// Stops at the first line that cannot be locked or rewritten. Links already cleared are then
// undone with the rest of the transaction.
bool ClearLineTransferLinks(TransferOrderRun &run, const char *order_no)
{
    for (const std::string &k : line_keys(fieldtext::printed("%-10.10s", order_no)))
        if (!set_line_link(run, k, "")) return false;
    return true;
}

bool LinkLineToTransferOrder(TransferOrderRun &run, const TransferOrderRec &to, const char *line_key)
{
    return set_line_link(run, line_key, trimmed(to.number, 10).c_str());
}

// Must run after the lines have their final links, because an order's fate depends on whether any
// line still carries its number. Orders no line names are marked D, and those still in use but not
// yet in listed are logged under kind 1.
bool TidyTransferOrders(TransferOrderRun &run, const char *order_no)
{
    const std::string order = fieldtext::printed("%-10.10s", order_no);
    // Gathered first because the loop below rewrites rows of the very table being scanned.
    std::vector<TransferOrderRec> orders;
    TransferOrderRec row;
    char key[DBI_KEY_SIZE];
    TransferOrderRecKey2(key, order.c_str());
    for (bool st = FileReadRow(TABLE_STTORD, 1, 'D', 2, key, 0, row) ||
                       (*Geterrcode() == MISSING && FileReadRow(TABLE_STTORD, 1, 'N', 2, key, 0, row));
         st;
         st = FileReadRow(TABLE_STTORD, 1, 'N', 2, key, 0, row)) {
        if (std::strncmp(row.sales_order, order.c_str(), 10) != 0) break;
        // Orders already marked D are left out, so they are neither written nor logged again.
        if (row.status[0] != 'D') orders.push_back(row);
    }
    Seterrcode(NOERROR);
    for (TransferOrderRec &to : orders) {
        if (!TransferNumberOnLine(to.number)) {
            if (!SetTransferOrderStatus(run, 'D', to)) return false;
            TransferOrderLog(run, 3, to);
        } else if (!run.listed.count(order_key(to))) {
            TransferOrderLog(run, 1, to);
        }
    }
    return true;
}

namespace {

// A test kills the run here, after the first transfer order is written.
void kill_point()
{
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_TRANSFERS"); at && *at) raise(SIGKILL);
}

// Locks the order header, clears all line links, builds them anew from the present state of order,
// customer and lines, and finally tidies the transfer orders. A false return at any point means
// nothing of this try may be kept.
bool create_for_order(Run &run, const std::string &order)
{
    OpheadRec header;
    char key[DBI_KEY_SIZE];
    OpheadRecKey1(key, order.c_str());
    const bool read = FileReadRow(TABLE_OPHEAD, kSlot, 'D', 1, key, 1, header) != 0;
    if (!read && *Geterrcode() == LOCKED) {
        stwait::note_held(run.held, TABLE_OPHEAD, order, "order_locked");
        return false;
    }
    if (read && !works_order_transfer(header)) {
        // Links go first and come back just for lines that still qualify. A line that no longer
        // does ends without one, and its transfer order is marked D in the tidying if no other
        // line names it.
        if (!ClearLineTransferLinks(run, order.c_str())) return false;
        const std::vector<std::string> lines = line_keys(order);
        SlcustRec customer;
        SlcustX x;
        std::memset(&x, 0, sizeof x);
        char ckey[DBI_KEY_SIZE];
        SlcustRecKey1(ckey, header.account);
        // When the status is neither 5 nor 6, or the hold flag is H, no links are rebuilt, so the
        // tidying below closes the order's transfer orders.
        const bool open = (header.status[0] == '5' || header.status[0] == '6') && header.hold[0] != 'H';
        if (open && SelectExtensions(TABLE_SLCUST, kCustomerExtension) &&
            FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, ckey, 0, &customer, &x, 0, sizeof customer, sizeof x) &&
            takes_part(x)) {
            for (const std::string &k : lines) {
                OpdetRec line;
                bool found = false;
                if (!read_line(run, k, line, found)) return false;
                if (!found) continue;
                // The line is merely inspected here; LinkLineToTransferOrder reads it again under
                // a lock of its own.
                FileUnlock(TABLE_OPDET, kSlot);
                // Passed over are lines already on a pick list, lines of a kind other than P, and
                // lines whose warehouse is not flagged for this customer.
                if (!blank(line.pick_list, 6) || line.line_kind[0] != 'P' || !transfer_warehouse(x, line.warehouse))
                    continue;
                TransferOrderRec to;
                // The empty status list skips nothing, so an order marked D for the same warehouse
                // is found and reopened instead of a new number being used. With two lines for
                // warehouse "01", the first creates the order and the second finds it in status N
                // and is just linked.
                if (!FindTransferOrder('S', text(line.warehouse, 2).c_str(), order.c_str(), "", &to)) {
                    if (!CreateTransferOrder(run, 'S', text(line.warehouse, 2).c_str(), order.c_str(), to))
                        return false;
                    TransferOrderLog(run, 2, to);
                    kill_point();
                } else if (to.status[0] != 'N') {
                    if (!SetTransferOrderStatus(run, 'N', to)) return false;
                    TransferOrderLog(run, 1, to);
                }
                if (!LinkLineToTransferOrder(run, to, k.c_str())) return false;
            }
        }
        // A customer read that found nothing may have left an error code, which is no failure of
        // the order and must not be seen as one later.
        Seterrcode(NOERROR);
        FileUnlock(TABLE_OPHEAD, kSlot);
    }
    return TidyTransferOrders(run, order.c_str());
}

}  // namespace

extern "C" {

// Returns -1 with the first match in key order, or 0 with the output untouched. An empty warehouse
// matches any, and statuses lists the ones to skip, not the ones to accept: "D" passes over
// deleted orders.
int FindTransferOrder(char type, const char *warehouse, const char *order_no, const char *statuses,
                      TransferOrderRec *row)
{
    const std::string order = fieldtext::printed("%-10.10s", order_no);
    const std::string wh = trimmed(warehouse);
    const std::string skip = trimmed(statuses);
    TransferOrderRec r;
    char key[DBI_KEY_SIZE];
    TransferOrderRecKey2(key, order.c_str());
    int found = 0;
    for (bool st = FileReadRow(TABLE_STTORD, 1, 'D', 2, key, 0, r) ||
                       (*Geterrcode() == MISSING && FileReadRow(TABLE_STTORD, 1, 'N', 2, key, 0, r));
         st && !found;
         st = FileReadRow(TABLE_STTORD, 1, 'N', 2, key, 0, r)) {
        if (std::strncmp(r.sales_order, order.c_str(), 10) != 0) break;
        if (r.to_type[0] != type) continue;
        if (!wh.empty() && trimmed(r.warehouse, 2) != wh) continue;
        if (!skip.empty() && skip.find(r.status[0]) != std::string::npos) continue;
        *row = r;
        // The loop's step reads one more row into r before its condition is tested, so the match
        // had to be copied out beforehand.
        found = -1;
    }
    Seterrcode(NOERROR);
    return found;
}

int TransferOrderCreation(const char *order_no, int interactive, FILE *log)
{
    AppContextScope context("st", "trans_ord_creation");
    if (interactive) popup("creating_trans_ords");
    const std::string order = fieldtext::printed("%-10.10s", order_no);
    Run run;
    run.interactive = interactive != 0;
    // Kept outside the transaction body, since it belongs to the waiting between tries and must
    // not restart with each one.
    int busy_tries = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            // The body may run several times, so whatever an undone try gathered is dropped;
            // otherwise its messages would show twice and its orders would count as already
            // listed.
            run.held = stwait::Held{};
            run.listed.clear();
            run.log.clear();
            return create_for_order(run, order) && dbi_txn_failure() == NOERROR;
        },
        [&] { return stwait::wait_for(run.held, busy_tries); });
    if (interactive) popdown();
    if (!kept) return 0;
    // Messages are printed only after the transaction is kept, so orders from an abandoned try are
    // never reported.
    for (const std::string &line : run.log) {
        printlog(line.c_str());
        if (log) std::fprintf(log, " %s\n", line.c_str());
    }
    return 1;
}

}
