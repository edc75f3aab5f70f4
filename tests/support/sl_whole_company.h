// One sales-ledger company with every module the three posting runs branch
// on: projects (PR_INSTAL), payment letters (CM_INSTAL), VAT protocols
// (DA0370), customers in their own currency (DA0814 with DA0918, under the
// euro rates DA0659), advances
// (DA0688) and ledger documents (DA1169 with NLDOCSL). It seeds the rows
// those modules read and writes the three runs' input: invoice pages, cash
// rows and journal rows; and it reads back what the runs wrote.
#ifndef TESTS_SUPPORT_SL_WHOLE_COMPANY_H
#define TESTS_SUPPORT_SL_WHOLE_COMPANY_H

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cash_line_rows.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "invoice_letters.h"
#include "keyformats.h"
#include "letterio.h"
#include "nlrecs.h"
#include "project_rows.h"
#include "prpost.h"
#include "sales_posting_rows.h"
#include "slcashpgrecs.h"
#include "sl_posting_company.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "typedrow.h"

// What a cash row came in as for customers in their own currencies
// (DA0814): its currency (blank: the base currency), the amount and each
// slot's amount in it, and the pounds the bank took.
struct ReceiptEuro {
    const char *currency = "";
    double amount = 0;
    std::vector<double> slots = {};
    double bank = 0;
};

class SlWholeCompany : public SlPostingCompany {
protected:
    static constexpr const char *kSales = "4000-100", *kVat = "2200-100", *kBank = "1200-100",
                                *kDiscount = "4900-100", *kExchange = "7900-100", *kJournal = "1300-100";
    fakekeys::Projects switches;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("VATREG", "NO", 1);
        SetUpLedger("SLCONTPOST,ITEM\nBASECURR,GBP\nNLBASECURR,GBP\nSLCSHPOST,NO\nSLREFPOST,NO\nSLJRNPOST,NO\n"
                    "SLNLBANK01,1200-100\nPLNLBANK01,1200-100\nCM_INSTAL,YES\nNLDOCSL,YES\nNLLASTDOC,000000000000100\n",
                    {kSales, kVat, kBank, kDiscount, kExchange, kJournal, "9999-999"});
        control_row();
        seed_projects();
        seed_letters();
        seed_vat_registers();
        use_every_module();
    }
    void TearDown() override
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        unsetenv("VATREG");
        SlPostingCompany::TearDown();
    }
    // The company's switches; the runs' cached answers and open tables
    // forgotten.
    void use_every_module() { use({"DA0370", "DA0659", "DA0814", "DA0918", "DA0688", "DA1169"}); }
    void use(std::initializer_list<const char *> names)
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        switches.install(names);
        fresh();
    }

    // ---- the rows the modules read ----

    // The ledger's control row: control, discount, exchange and journal
    // accounts.
    static void control_row()
    {
        CecontRec c{};
        fieldtext::copy(c.key_text, "R         ");
        fieldtext::copy(c.control_account, kControl);
        fieldtext::copy(c.asd_account, kDiscount);
        fieldtext::copy(c.usd_account, kDiscount);
        fieldtext::copy(c.exch_diff_account, kExchange);
        fieldtext::copy(c.ja_account, kJournal);
        testco::put_row(testco::table_path(TABLE_CECONT), &c, sizeof c, c.key_text);
    }
    // Project PROJ1 (group GB) and the labour expenses.
    static void seed_projects()
    {
        testco::set_key("PR_INSTAL", "YES");
        testco::set_project_posting_keys();
        testco::set_key("WORKDD", Get_wdname());
        testco::set_key("PRPOSTMISS", "ERROR");
        testco::seed_labour_expenses();
        testco::seed_rows("[prig.m]\nprigkey_string,mapping_0\nGB,2000-100\n"
                          "[prpj.m]\nprpjkey_string,post_status,integration_code,project_status\n"
                          "PROJ1,O,GB,CURRENT\n");
    }
    // Orders ORD1, paid by method L1 which letters settle, and ORD2 by PL
    // which they do not, with an advance of 30 paid on it.
    static void seed_letters()
    {
        testco::seed_rows("[slpaym.m]\nmethod_code,description,letter_indicator\nL1,Letters,Y\nPL,Plain,N\n"
                          "[ophead.m]\norder_no,account,pay_method,pay_terms_desc\nORD1,C2,L1,60 DAYS\n"
                          "ORD2,C1,PL,30 DAYS\n"
                          "[ophadv.m]\nkey_text,advance_amnt\nORD2,30\n");
    }
    // Register VA1, a normal register whose last number is 0000000007.
    static void seed_vat_registers()
    {
        testco::seed_rows("[ceregs.m]\nreg_code,description,type,normal_reg\nVA1,Sales,N,\n"
                          "\n[cevprot.m]\nreg_code,last_number\nVA1,0000000007\n");
    }

    // ---- the runs' input ----

    // An invoice page of 100 goods and 20 VAT for the order given.
    static void invoice_for_order(const char *customer, const char *number, const char *order)
    {
        SlinvRec r = slrows::invoice_row("B00001", customer, number);
        fieldtext::copy(r.reference, order);
        char key[SLINV_M_KEY1_LEN + 1];
        SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
        testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    }
    using Euro = ReceiptEuro;
    // A receipt (a refund with refund 1) of period 05 of 2026 on bank 01,
    // unposted, in the currency given at its rate (pounds at 1 when none);
    // what its slots leave of the amount stays unallocated.
    static void receipt(const char *batch, const char *account, const char *reference, double amount,
                        std::vector<cashrows::Allocation> slots = {}, const Euro &euro = {}, int refund = 0,
                        const char *currency = "", double rate = 1)
    {
        cashrows::Line line = cashrows::line(batch, account, reference, 1, currency, amount, slots);
        SlCashPostView v = typedrow::record_of<SlCashPostView>(&line.rec);
        fieldtext::copy(v.tran_date, "10/05/26");
        fieldtext::copy(v.effective_date, "10/05/26");
        fieldtext::copy(v.posted, "N");
        fieldtext::copy(v.bank_code, "01");
        fieldtext::copy(v.year, "2026");
        fieldtext::copy(v.period, "05");
        double allocated = 0;
        for (const cashrows::Allocation &a : slots) allocated += a.amount;
        v.unallocated = amount - allocated;
        v.exchange_rate = rate;
        v.currency_amount = amount;
        std::memcpy(&line.rec, &v, sizeof line.rec);
        fieldtext::copy(line.ext.trn_currency, euro.currency);
        line.ext.trn_amount = line.ext.trn_unalloc = euro.amount;
        for (size_t slot = 0; slot < euro.slots.size(); ++slot) {
            line.ext.alloc_trn[slot] = euro.slots[slot];
            line.ext.trn_unalloc -= euro.slots[slot];
        }
        if (euro.bank != 0) fieldtext::copy(line.ext.bank_currency, "GBP");
        line.ext.bank_amount = euro.bank;
        ASSERT_TRUE(cashrows::put_line(line, refund));
        fresh();
    }

    // ---- what the runs wrote ----

    // Every ledger document header, in key order.
    static std::vector<NldochRec> documents() { return testco::all_rows<NldochRec>(TABLE_NLDOCH); }
    // The item with its extensions.
    static SlitemX item_extension(const char *account, const char *reference)
    {
        SlitemRec item{};
        SlitemX x{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey(account, reference));
        SelectExtensions(TABLE_SLITEM, -1);
        EXPECT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, key, 0, &item, &x, 0, sizeof item, sizeof x))
            << account << "/" << reference;
        fresh();
        return x;
    }
    // "project/expense document amount" of every project transaction, sorted.
    static std::vector<std::string> project_lines()
    {
        std::vector<std::string> out;
        for (const PrtrRec &r : testco::stored_rows<PrtrRec>(TABLE_PRTR)) {
            PrKey41Parts key{};
            PrKey41Split(r.prtrkey_string, &key);
            out.push_back(fieldtext::trimmed(key.part1) + "/" + fieldtext::trimmed(r.expense_code2) + " " +
                          fieldtext::trimmed(r.prtrkey3_string) + " " + fieldtext::printed("%.2f", r.amount));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // "number=customer/document value" of every letter, in key order (the
    // letters file without payment details).
    static std::vector<std::string> letters()
    {
        std::vector<std::string> out;
        for (const LetterRec &l : testco::stored_rows<LetterRec>(TABLE_SLLETT))
            out.push_back(fieldtext::trimmed(l.letter_no, sizeof l.letter_no) + "=" +
                          fieldtext::trimmed(l.customer_inv, 8) + "/" + fieldtext::trimmed(l.customer_inv + 8, 10) +
                          " " + fieldtext::printed("%.2f", l.letter_value));
        return out;
    }
    static double advance_balance(const char *account)
    {
        for (const SlcustRec &c : testco::stored_rows<SlcustRec>(TABLE_SLCUST))
            if (fieldtext::trimmed(c.account) == account) return c.advance_balance;
        ADD_FAILURE() << "no customer " << account;
        return 0;
    }
};

#endif
