// The company of the ledger-source tests: purchase invoices, cash lines of
// either ledger with their vote allocation list, suppliers, customers and
// control accounts, and the vote postings made.
#ifndef VOTE_LEDGER_SOURCES_H
#define VOTE_LEDGER_SOURCES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cash_line_rows.h"
#include "cerecs.h"
#include "dbihdr.h"
#include "families.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "numbered.h"
#include "plrecs.h"
#include "runstate.h"
#include "tables.h"
#include "vlledger.h"
#include "vlledgersrc.h"
#include "vlrecs.h"
#include "vote_company.h"
#include "xstructs.h"

namespace vote_test {

// One line of a purchase invoice. The defaults make it a goods line (G) with VAT code S, so a test
// need name only the nominal account and the amount; a VAT line passes V.
struct InvoiceLine {
    const char *nominal;
    double amount;
    char indicator = 'G';
    const char *vat_code = "S";
    const char *job = "", *expense = "";
};

// One allocation of a cash line: the invoice paid and the part of the cash that goes to it.
struct Slot {
    const char *invoice;
    double amount;
};

// Fixture for posting from invoices and cash lines. A test puts the ledger rows, for cash also the
// allocation list naming the lines that take part, then calls VlPostFromLedger and compares
// posted(). The list's keys must match the cash lines' keys, so both are built by
// cashrows::batch_key.
class LedgerSources : public VoteCompany {
protected:
    void SetUp() override
    {
        VoteCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nVLMAPPLAN,P1\nVLMAPCODE,C1\nVLMAPCOMP,CO1\nVLVATMETH,22\n");
        // The account written in punctuation is mapped to 9999-999, the vote on which tests expect
        // the control side of an invoice or of a receipt without a matching invoice.
        vote_test::put_vote_map({{"1000-100", "4000-100"}, {"2000-100", "4000-200"}, {"2200", "5000-100"}, {"#@%^&!*()~:/><?=", "9999-999"}});
        ResetRunState();
    }

    static void put_invoice(const char *batch, const char *supplier, const char *reference,
                            std::vector<InvoiceLine> lines, char status = 'Y')
    {
        PlinvRec r{};
        // Batch, supplier and reference are padded to 6, 8 and 10 places and copied as one run of
        // 24 bytes over the three adjoining fields, with no terminator.
        std::memcpy(r.batch_no, fieldtext::printed("%-6.6s%-8.8s%-10.10s", batch, supplier, reference).data(), 24);
        std::memcpy(r.line_seq, "/001", 4);
        fieldtext::copy(r.invoice_date, "10/03/26");
        fieldtext::copy(r.tran_date, "10/03/26");
        fieldtext::copy(r.record_text, "invoice");
        double total = 0;
        for (size_t l = 0; l < lines.size(); ++l) {
            const int i = static_cast<int>(l);
            // The record holds its lines as numbered fields; the helper steps from field 0 to
            // field i, so line i's account, VAT code, indicator and amount share one index.
            std::snprintf(numbered::text(r, &PlinvRec::nl_code_0, i), sizeof r.nl_code_0, "%s", lines[l].nominal);
            std::snprintf(numbered::text(r, &PlinvRec::vat_code_0, i), sizeof r.vat_code_0, "%s", lines[l].vat_code);
            numbered::text(r, &PlinvRec::goods_vat_0, i)[0] = lines[l].indicator;
            numbered::set_number(r, &PlinvRec::foreign_value_0, i, lines[l].amount);
            std::snprintf(numbered::text(r, &PlinvRec::job_code_0, i), sizeof r.job_code_0, "%s", lines[l].job);
            std::snprintf(numbered::text(r, &PlinvRec::expense_code_0, i), sizeof r.expense_code_0, "%s",
                          lines[l].expense);
            total += lines[l].amount;
        }
        // The invoice total is the sum of its lines, so lines of 60 and 40 give 100.
        r.invoice_total = total;
        // Y is the state before vote posting; after a successful one tests expect P.
        r.posting_ind[0] = status;
        // The key is read back from batch_no over all 24 bytes, and the length is given because no
        // terminator ends it.
        testco::put_row(testco::table_path(TABLE_PLINV), &r, sizeof r, std::string(r.batch_no, 24).c_str());
    }

    static char invoice_status(const char *batch, const char *supplier, const char *reference)
    {
        PlinvRec r{};
        const std::string key = fieldtext::printed("%-6.6s%-8.8s%-10.10s", batch, supplier, reference);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(testco::row_exists(testco::table_path(TABLE_PLINV), key.c_str(), &r, sizeof r)) << key;
        return r.posting_ind[0];
    }

    // A cash line of either side, its slots allocated as given.
    static VlCashView cash_view(const char *batch, const char *account, const char *reference, double amount,
                                std::vector<Slot> slots, double unallocated = 0, const char *currency = "",
                                double rate = 1)
    {
        // Zeroed first, so slots beyond those given stay empty.
        VlCashView v{};
        std::memcpy(v.batch_key, cashrows::batch_key(batch, account, reference).data(), 24);
        std::memcpy(v.page, "/001", 4);
        fieldtext::copy(v.tran_date, "10/03/26");
        fieldtext::copy(v.effective_date, "10/03/26");
        fieldtext::copy(v.currency, currency);
        fieldtext::copy(v.bank_code, "01");
        v.amount = amount;
        // Taken as given and not worked out from the slots: a test that leaves part of the amount
        // unallocated must pass that part itself.
        v.unallocated = unallocated;
        v.exchange_rate = rate;
        for (size_t s = 0; s < slots.size(); ++s) {
            SlCashSlot slot{};
            fieldtext::copy(slot.item_ref, slots[s].invoice);
            slot.amount = slots[s].amount;
            // Slots lie one after another as raw bytes, slot s starting at s times the slot size.
            std::memcpy(v.alloc_slots + s * sizeof slot, &slot, sizeof slot);
        }
        return v;
    }

    static void put_purchase_cash(const VlCashView &v)
    {
        PlcashRec r{};
        // The view has the layout of the purchase cash record, so its bytes are copied as they
        // stand, as many as the record holds.
        std::memcpy(&r, &v, sizeof r);
        // Opened only if no handle exists, but closed afterwards in either case; a caller cannot
        // count on slot 2 staying open.
        if (FileHandle(TABLE_PLCASH, 2) < 0) FileOpenSlot(TABLE_PLCASH, 2, 0);
        ASSERT_EQ(PlcashWrite(&r, 2, 0), 1);
        FileCloseSlot(TABLE_PLCASH, 2);
    }

    // With ext, the line's extension record too (its EMU rates).
    static void put_sales_cash(const VlCashView &v, int refund = 0, const SlcashX *ext = nullptr)
    {
        cashrows::Line line;
        // The same view also fits the sales cash record, here copied by the view's size.
        std::memcpy(&line.rec, &v, sizeof v);
        if (ext) line.ext = *ext;
        // Refunds live in a table of their own, and the slot opened and closed has to be that of
        // the table written.
        const int table = refund ? TABLE_SLREFD : TABLE_SLCASH;
        if (FileHandle(table, 2) < 0) FileOpenSlot(table, 2, 0);
        ASSERT_TRUE(cashrows::put_line(line, refund));
        FileCloseSlot(table, 2);
    }

    // The EMU rates of a purchase cash line: its "plcashe.m" row, keyed by
    // the line's key.
    static void put_purchase_emu_rates(const VlCashView &v, double rate1, const char *op1, double rate2,
                                       const char *op2)
    {
        PlcasheRec x{};
        // Batch key and page have no terminators, so both are passed as strings of fixed length,
        // 24 and 4.
        PlcashRecKey1(x.key_text, std::string(v.batch_key, 24).c_str(), std::string(v.page, 4).c_str());
        x.exrate1 = rate1;
        x.exrate2 = rate2;
        fieldtext::copy(x.exop1, op1);
        fieldtext::copy(x.exop2, op2);
        testco::put_row(testco::table_path(TABLE_PLCASHE), &x, sizeof x, x.key_text);
    }

    // The ledger item of a purchase invoice in currency: second base value
    // base_outstanding, second currency value outstanding, first values 0;
    // with ext, its extension rows (written through the table layer).
    static void put_item(const char *supplier, const char *reference, const char *currency, double base_outstanding,
                         double outstanding, const PlitemX *ext = nullptr)
    {
        PlitemRec item{};
        fieldtext::copy(item.account, supplier);
        fieldtext::copy(item.item_ref, reference);
        fieldtext::copy(item.currency, currency);
        item.base_outstanding = base_outstanding;
        item.outstanding = outstanding;
        char key[FILE_KEY_LEN + 1];
        PlitemRecKey1(key, supplier, reference);
        // Without ext the item goes in as a plain row and has no extension, the case in which no
        // EMU rates are found.
        if (!ext) {
            testco::put_row(testco::table_path(TABLE_PLITEM), &item, sizeof item, key);
            return;
        }
        if (FileHandle(TABLE_PLITEM, 2) < 0) FileOpenSlot(TABLE_PLITEM, 2, 0);
        // The table's extensions are selected before the write that carries item and extension
        // together.
        SelectExtensions(TABLE_PLITEM, -1);
        PlitemX x = *ext;
        // A failed ASSERT returns only from this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(FileWriteX(TABLE_PLITEM, 2, -1, &item, &x, 0, sizeof item, sizeof x)) << key;
        FileCloseSlot(TABLE_PLITEM, 2);
    }

    // The batch's vote allocation list, as the ledger's cash posting leaves
    // it: the keys of the cash lines that take part.
    std::string list_path(const char *batch) const { return key("WORKDD") + batch + "V"; }

    void put_allocation_list(const char *batch, std::vector<std::string> keys) const
    {
        const std::string path = list_path(batch);
        // The list is a table of its own with rows of one VlAllocRow, at the WORKDD path plus
        // batch and V, so B1 gives a name ending in B1V.
        ASSERT_GE(dbi_create(path.c_str(), 0, sizeof(VlAllocRow), 0, 0, 0, (int)sizeof(VlAllocRow), 0, 0), 0) << path;
        const int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0);
        for (const std::string &k : keys) {
            VlAllocRow row{};
            // Copies no more than the field holds; a shorter key leaves zero bytes behind it.
            std::memcpy(row.cash_key, k.data(), std::min(k.size(), sizeof row.cash_key));
            ASSERT_GE(dbi_write(h, &row, sizeof row, 0), 0);
        }
        dbi_close(h, 0);
    }

    // The totals of purchase cash batch, its run opened.
    void totals_of(const char *batch, VlLedgerRun &run, VlCashTotals &totals) const
    {
        ASSERT_TRUE(VlOpenLedgerFiles(run, "PP", "05"));
        run.batch = batch;
        // The list must already have been written by put_allocation_list, as it is only opened for
        // enquiry here.
        const int list = dbi_open(list_path(batch).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(list, 0);
        // A wrong outcome is recorded without leaving the function, so the list is still closed.
        EXPECT_EQ(VlCashBatchTotals(run, list, totals), VlSourceOutcome::Posted);
        dbi_close(list, 0);
    }

    static std::string cash_key(const char *batch, const char *account, const char *reference)
    {
        return cashrows::batch_key(batch, account, reference);
    }

    // The vote postings as (vote, amount), sorted.
    static std::vector<std::pair<std::string, double>> posted()
    {
        // Base amounts sorted by vote, then amount; expected Postings have to be in the same
        // order, and tests with amounts that vary sort theirs too.
        std::vector<std::pair<std::string, double>> out;
        for (const Tran &t : transactions()) out.push_back({t.code, t.base});
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::string description_on(const std::string &vote)
    {
        // Takes the first transaction on the vote. A vote without postings gives the same empty
        // string as a posting without a description.
        for (const Tran &t : transactions())
            if (t.code == vote) return t.description;
        return "";
    }

    using Postings = std::vector<std::pair<std::string, double>>;

    // A supplier or customer whose two control codes are first and its
    // currency.
    static void put_supplier(const char *code, const char *first, const char *currency)
    {
        PlsuppRec r{};
        fieldtext::copy(r.supplier, code);
        fieldtext::copy(r.account_type, first);
        fieldtext::copy(r.currency, currency);
        char k[FILE_KEY_LEN + 1];
        PlsuppRecKey1(k, code);
        testco::put_row(testco::table_path(TABLE_PLSUPP), &r, sizeof r, k);
    }
    static void put_customer(const char *code, const char *first, const char *currency)
    {
        SlcustRec r{};
        fieldtext::copy(r.account, code);
        fieldtext::copy(r.control_code, first);
        std::memcpy(r.currency, currency, sizeof r.currency);   // three letters, no terminator
        char k[FILE_KEY_LEN + 1];
        SlcustRecKey1(k, code);
        testco::put_row(testco::table_path(TABLE_SLCUST), &r, sizeof r, k);
    }
    // A control-account row: the ledger letter and three codes of three
    // places each, as the control method that uses all three (1) keys it.
    static void put_control_row(const char *key_text, const char *account)
    {
        CecontRec c{};
        // The key is padded to ten places, so "P" alone becomes P and nine blanks, the same length
        // as "PAT1GBP" with its three.
        std::snprintf(c.key_text, sizeof c.key_text, "%-10.10s", key_text);
        std::snprintf(c.control_account, sizeof c.control_account, "%s", account);
        testco::put_row(testco::table_path(TABLE_CECONT), &c, sizeof c, c.key_text);
    }
    // Both ledgers' control accounts keyed by all three codes; a supplier
    // and a customer of their own rows, another supplier of the purchase
    // ledger's default row.
    static void put_control_accounts()
    {
        testco::set_key("PLCONTMETH", "1");
        testco::set_key("SLCONTMETH", "1");
        // S1's codes AT1 and GBP make the key PAT1GBP, hence account 2100-100 and vote 5000-100.
        // ZZZ has no row, so S2 takes the default row P, 2300-100 and vote 4000-200. C1 likewise
        // leads through RCC1GBP to 1100-100 and vote 4000-100.
        put_supplier("S1", "AT1", "GBP");
        put_supplier("S2", "ZZZ", "GBP");
        put_customer("C1", "CC1", "GBP");
        put_control_row("PAT1GBP   ", "2100-100");
        put_control_row("P", "2300-100");
        put_control_row("RCC1GBP   ", "1100-100");
        // These votes are also those of 2200, 2000-100 and 1000-100 in SetUp, so a control posting
        // may share its vote with an ordinary line and is told apart by its amount.
        vote_test::put_vote_map({{"2100-100", "5000-100"}, {"2300-100", "4000-200"}, {"1100-100", "4000-100"}});
        // The reset comes last, after the control methods and the map have changed, as in SetUp.
        ResetRunState();
    }
};

}  // namespace vote_test

#endif
