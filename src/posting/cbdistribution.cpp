// What the history of a transfer, a cash-book batch entry or a cheque leaves
// beside its history row: the distribution rows ("cbdisth.m") taken from the
// transfer list or the batch's work table, and the cheque register row.
#include "cbhistory.h"

#include <cstring>
#include <string>

#include "cashbook.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "linkedlist.h"
#include "prepayrecs.h"
#include "keyformats.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 2;
constexpr int kCustomerSlot = 1;
constexpr char kOpen = 'O';

LinkedList g_transfers{};

struct WorkTable {
    std::string path;
    int handle = -1;
};
WorkTable g_work;

std::string text(const char *field) { return fieldtext::trimmed(field); }

// Every write below happens inside the posting's transaction: a failed one
// fails the line (a duplicate key would end the transaction on some backends,
// so a taken key is looked for first).
bool stored(int status) { return status != 0 && *Geterrcode() >= 0; }

// The rate of a distribution while EMU rates are kept: amount B for one of
// amount A (none when A is nothing).
void emu_rate(CbDistributionRec &d)
{
    if (IsDa0659Installed() && d.amount_a != 0) d.rate = voskround(d.amount_b / d.amount_a, 9);
}

void history_key(CbDistributionRec &d, const CbtranhRec &h)
{
    std::memcpy(d.key_part_1, h.key_part_1, sizeof d.key_part_1);
    std::memcpy(d.key_part_2, h.key_part_2, sizeof d.key_part_2);
    std::memcpy(d.key_part_3, h.key_part_3, sizeof d.key_part_3);
    std::memcpy(d.key_part_4, h.key_part_4, sizeof d.key_part_4);
}

bool write_distribution(CbDistributionRec &d, const CbtranhRec &h)
{
    history_key(d, h);
    emu_rate(d);
    return stored(FileWriteRow(TABLE_CBDISTH, kSlot, d));
}

CbDistributionRec from_transfer(const CbTransferDistRec &r)
{
    CbDistributionRec d{};
    fieldtext::copy(d.other_bank, r.other_bank);
    d.amount_a = r.amount_a;
    d.amount_b = r.amount_b;
    fieldtext::copy(d.currency_a, r.currency_a);
    d.rate = r.rate;
    fieldtext::copy(d.currency_b, r.currency_b);
    fieldtext::copy(d.dist_date, r.dist_date);
    fieldtext::copy(d.code_1, r.dist_code);
    fieldtext::copy(d.code_2, r.code_text + 2);
    fieldtext::copy(d.dist_text, r.dist_text);
    fieldtext::copy(d.remarks, r.remarks);
    return d;
}

CbDistributionRec from_work(const CbDistWorkRec &w)
{
    CbDistributionRec d{};
    fieldtext::copy(d.other_bank, w.other_bank);
    d.amount_a = w.amount_a;
    d.amount_b = w.amount_b;
    fieldtext::copy(d.currency_a, w.currency_a);
    d.rate = w.rate;
    fieldtext::copy(d.currency_b, w.currency_b);
    fieldtext::copy(d.dist_date, w.dist_date);
    fieldtext::copy(d.code_1, w.code_1);
    fieldtext::copy(d.code_2, w.code_2);
    fieldtext::copy(d.dist_text, w.dist_text);
    fieldtext::copy(d.remarks, w.remarks);
    return d;
}

bool transfer_distribution(const CbtranhRec &h, char letter)
{
    char key[2] = {letter, '\0'};
    CbTransferDistRec r{};
    if (!ListRead(CbTransferDistList(3), 'D', 0, key, &r)) {
        CbNotice("dist_missing", text(h.reference).c_str());
        return true;
    }
    CbDistributionRec d = from_transfer(r);
    return write_distribution(d, h);
}

// The batch's distributions: every row for letter 'B'; else the rows of the
// line's batch and reference, and of its account unless the letter is 'R'.
bool batch_distributions(const CbtranhRec &h, const char *batch, const char *batch_reference, char letter)
{
    // No table made: nothing was recorded before the posting (and none is
    // made inside the posting's transaction).
    if (g_work.path.empty()) return true;
    const int handle = CbDistWorkTable(3);
    if (handle < 0) return false;
    const bool every = letter == 'B', any_account = letter == 'R';
    CbDistWorkKeyParts parts{};
    if (!every) {
        fieldtext::copy(parts.part1, batch);
        fieldtext::copy(parts.part2, batch_reference);
        fieldtext::copy(parts.part3, any_account ? "" : h.account);
    }
    char key[CBDISTWORKKEY_SIZE] = "";
    if (!every) CbDistWorkKeyBuild(key, &parts);
    CbDistWorkRec w{};
    int read = AReadRow(handle, DBI_READ_D, key, 1, 0, w);
    if (read < 0) read = AReadRow(handle, DBI_READ_N, key, 1, 0, w);
    for (; read >= 0; read = AReadRow(handle, DBI_READ_N, key, 1, 0, w)) {
        if (!every) {
            CbDistWorkKeyParts row{};
            CbDistWorkKeySplit(reinterpret_cast<const char *>(&w), &row);
            if (text(row.part1) != text(parts.part1) || text(row.part2) != text(parts.part2) ||
                (!any_account && text(row.part3) != text(parts.part3)))
                break;
        }
        CbDistributionRec d = from_work(w);
        if (!write_distribution(d, h)) return false;
    }
    Seterrcode(NOERROR);
    return true;
}

CbchqRec cheque_start(const CbtranhRec &h)
{
    CbchqRec c{};
    CbchqKeyParts parts{};
    fieldtext::copy(parts.part1, fieldtext::stripped(h.key_part_1, sizeof h.key_part_1).c_str());
    fieldtext::copy(parts.part2, h.reference);
    char key[CBCHQKEY_SIZE];
    CbchqKeyBuild(key, &parts);
    // The bank fills its 16 places with no terminator: the key's first part.
    std::memcpy(c.bank, key, sizeof c.bank);
    fieldtext::copy(c.cheque_no, parts.part2);
    fieldtext::copy(c.year, std::string(h.key_part_2, sizeof h.key_part_2).c_str());
    fieldtext::copy(c.month, std::string(h.key_part_3, sizeof h.key_part_3).c_str());
    fieldtext::copy(c.history_seq, h.key_part_4);
    fieldtext::copy(c.account, h.account);
    fieldtext::copy(c.cheque_date, Getsysdate());
    c.status[0] = kOpen;
    return c;
}

// The payee's address as a ledger account keeps it: name, nine lines,
// country code and country.
struct Payee {
    const char *name;
    const char *lines[9];
    const char *iso_country;
    const char *country;
};

void put_payee(CbchqRec &c, const Payee &p)
{
    fieldtext::copy(c.payee, p.name);
    char *lines[9] = {c.address_1, c.address_2, c.address_3, c.address_4, c.address_5,
                      c.address_6, c.address_7, c.address_8, c.address_9};
    for (int i = 0; i < 9; ++i) fieldtext::copy(lines[i], sizeof c.address_1, p.lines[i]);
    fieldtext::copy(c.country, p.iso_country);
    fieldtext::copy(c.last_address, p.country);
}

// The date of the cash entry that paid the cheque (purchase cash or sales
// refund, page "001" of the entry), when it is on file.
template <class Entry>
void entry_date(CbchqRec &c, int table, int slot, const char *batch, const char *account, const char *reference)
{
    PlcashEntryKeyParts parts{};
    fieldtext::copy(parts.part1, batch);
    fieldtext::copy(parts.part2, account);
    fieldtext::copy(parts.part3, reference);
    fieldtext::copy(parts.part4, "001");
    char key[PLCASHENTRYKEY_SIZE];
    PlcashEntryKeyBuild(key, &parts);
    Entry e{};
    KeepStatus keep;
    if (FileReadRow(table, slot, 'D', 1, key, 0, e)) fieldtext::copy(c.cheque_date, text(e.tran_date).c_str());
}

void supplier_cheque(CbchqRec &c, const char *batch, const char *batch_reference)
{
    char key[FILE_KEY_LEN + 1];
    PlsuppRecKey1(key, c.account);
    PlsuppRec s{};
    KeepStatus keep;
    if (FileReadRow(TABLE_PLSUPP, kSlot, 'D', 1, key, 0, s))
        put_payee(c, {s.name,
                      {s.address_1, s.address_2, s.address_3, s.address_4, s.address_5, s.postcode, s.town_city,
                       s.county, s.state_region},
                      s.iso_country,
                      s.country});
    else
        fieldtext::copy(c.payee, fmsg("supplier_not_found", c.account, 0));
    entry_date<PlCashLine>(c, TABLE_PLCASH, kSlot, batch, c.account, batch_reference);
}

void customer_cheque(CbchqRec &c, const char *batch, const char *batch_reference)
{
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, c.account);
    SlcustRec s{};
    KeepStatus keep;
    if (FileReadRow(TABLE_SLCUST, kCustomerSlot, 'D', 1, key, 0, s))
        put_payee(c, {s.name,
                      {s.address_1, s.address_2, s.address_3, s.address_4, s.postcode, s.address_5, s.town_city,
                       s.county, s.state_region},
                      s.iso_country,
                      s.country});
    entry_date<SlCashLine>(c, TABLE_SLREFD, kCustomerSlot, batch, c.account, batch_reference);
}

// The batch entry's payee: false when the entry is not on file.
bool batch_entry_cheque(CbchqRec &c, const char *batch, const char *batch_reference)
{
    // Right-aligned parts: the line's columns without their padding.
    CbbatchKey1Parts parts{};
    fieldtext::copy(parts.part1, fieldtext::stripped(batch).c_str());
    fieldtext::copy(parts.part2, fieldtext::stripped(batch_reference).c_str());
    fieldtext::copy(parts.part3, fieldtext::stripped(c.account).c_str());
    parts.part4 = 1;
    char key[CBBATCHKEY1_SIZE];
    CbbatchKey1Build(key, &parts);
    CbbatchRec e{};
    KeepStatus keep;
    if (!FileReadRow(TABLE_CBBATCH, kSlot, 'D', 1, key, 0, e) && !FileReadRow(TABLE_CBBATCH, kSlot, 'N', 1, key, 0, e))
        return false;
    // The key's parts are right-aligned: compared without their blanks.
    auto same = [](const char *field, size_t width, const char *wanted) {
        return fieldtext::stripped(field, width) == fieldtext::stripped(wanted);
    };
    if (!same(e.batch_code, sizeof e.batch_code, batch) || !same(e.key_part_2, sizeof e.key_part_2, batch_reference) ||
        !same(e.key_part_3, sizeof e.key_part_3, c.account))
        return false;
    put_payee(c, {e.payee,
                  {e.address_1, e.address_2, e.address_3, e.address_4, e.address_5, e.address_6, e.address_7,
                   e.address_8, e.address_9},
                  e.country,
                  e.last_address});
    fieldtext::copy(c.cheque_date, text(e.batch_date).c_str());
    return true;
}

// A cheque already in the register (a number reserved for a payment run or
// taken before) keeps its row.
bool write_cheque(const CbchqRec &c)
{
    char key[CBCHQKEY_SIZE];
    CbchqRecKey1(key, c.bank, c.cheque_no);
    {
        KeepStatus keep;
        if (FileFindKey(TABLE_CBCHQ, kSlot, 'D', 1, key)) return true;
    }
    return stored(FileWriteRow(TABLE_CBCHQ, kSlot, c));
}

bool cheque(const CbtranhRec &h, const std::string &type, const char *batch, const char *batch_reference)
{
    CbchqRec c = cheque_start(h);
    if (type == "P/L") supplier_cheque(c, batch, batch_reference);
    else if (type == "S/L") customer_cheque(c, batch, batch_reference);
    else if (!batch_entry_cheque(c, batch, batch_reference)) {
        CbNotice("system_error", text(c.account).c_str());
        return true;
    }
    return write_cheque(c);
}

}  // namespace

extern "C" {

LinkedList *CbTransferDistList(int operation)
{
    const bool created = g_transfers.created == LIST_CREATED;
    if (operation == 2 || (operation == 1 && created)) {
        if (created) ListDestroy(&g_transfers);
        g_transfers = LinkedList{};
        if (operation == 2) return &g_transfers;
    }
    if (g_transfers.created != LIST_CREATED) ListCreateUnique(&g_transfers, sizeof(CbTransferDistRec), 1);
    return &g_transfers;
}

int CbDistWorkTable(int operation)
{
    switch (operation) {
    case 1:
        CbDistWorkTable(2);
        [[fallthrough]];
    case 3: {
        if (g_work.handle >= 0) return g_work.handle;
        if (!g_work.path.empty()) {
            // Closed by a close of every handle: the same table again.
            cgopen(g_work.path.c_str(), "cb_dist_work", DBI_MODE_UPDATE, &g_work.handle);
            if (g_work.handle >= 0) return g_work.handle;
            CbDistWorkTable(2);
        }
        const std::string path = evalpath(WorkDir(), fieldtext::printed("cbx%dt", uniqueno()).c_str());
        if (dbi_gencreate(path.c_str(), "cb_dist_work", 0, sizeof(CbDistWorkRec), 0, 0, 0, CBDISTWORKKEY_LEN, 0,
                          0) < 0)
            return -1;
        // Bound: a close of every handle elsewhere leaves no stale one here.
        cgopen(path.c_str(), "cb_dist_work", DBI_MODE_UPDATE, &g_work.handle);
        if (g_work.handle < 0) {
            g_work.handle = -1;
            dbi_drop(path.c_str(), 0, 0);
            return -1;
        }
        g_work.path = path;
        return g_work.handle;
    }
    case 2:
        if (!g_work.path.empty()) {
            KeepStatus keep;
            if (g_work.handle >= 0) dbi_close(g_work.handle, 0);
            dbi_drop(g_work.path.c_str(), 0, 0);
        }
        g_work = WorkTable{};
        return -1;
    default:
        return -1;
    }
}

int CbHistoryFollowUpRows(const CbtranhRec *history, const char *batch, const char *batch_reference, char letter)
{
    const std::string type = text(history->tran_type);
    batch = batch ? batch : "";
    batch_reference = batch_reference ? batch_reference : "";
    if (type == "TFR") return transfer_distribution(*history, letter) ? 1 : 0;
    if (type == "C/B") {
        if (!batch_distributions(*history, batch, batch_reference, letter)) return 0;
        if (letter == 'C' || letter == 'M') return cheque(*history, type, batch, batch_reference) ? 1 : 0;
        return 1;
    }
    if ((type == "P/L" || type == "S/L") && letter == 'C') return cheque(*history, type, batch, batch_reference) ? 1 : 0;
    return 1;
}

}  // extern "C"
