// A company on each backend for the sales-ledger batch postings (cash and
// refunds, journals): pounds at period 05 of 2026 with the nominal ledger
// on, the given ledger keys and nominal accounts, customers C1 and C2, and
// the looks at what a run left: the items, their invoice extension rows,
// the system log, what is outstanding, and a run in a child process that a
// test may kill part way.
#ifndef TESTS_SUPPORT_SL_POSTING_COMPANY_H
#define TESTS_SUPPORT_SL_POSTING_COMPANY_H

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include "../gen/core/backend_company.h"
#include "../gen/nominal/nominal_company.h"
#include "child_process.h"
#include "fieldtext.h"
#include "posting_services.h"
#include "runstate.h"
#include "sales_posting_rows.h"
#include "table_rows.h"

class SlPostingCompany : public BackendCompany {
protected:
    static constexpr const char *kControl = "1100-100";   // the debtors control account

    // The company: SLPERIOD 05 of 2026, rate type 01, the nominal ledger on
    // for the sales ledger, and more keys as "NAME,value" lines; the
    // control account and the other nominal accounts; customers C1 and C2.
    void SetUpLedger(const std::string &more_keys, std::initializer_list<const char *> accounts)
    {
        setenv("SLEEP", "1", 1);
        testco::seed_rows(nominal_test::ledger_keys(("SLPERIOD,05\nSLYEAR,26\nSLCURRTYPE,01\nNL_INSTAL,YES\n"
                                                     "SLNLPOST,YES\n" + more_keys)
                                                        .c_str()) +
                          testco::kPoundEuroMaster);
        nominal_test::put_master(kControl);
        for (const char *code : accounts) nominal_test::put_master(code);
        slrows::customer("C1");
        slrows::customer("C2");
        fresh();
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_TEST_KILL_SL_CASH");
        unsetenv("ORDFEED_TEST_KILL_SL_JOURNAL");
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    // Open tables and the run's cached answers forgotten, as a new run finds them.
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    // An item of the customer posted to the control account, with its
    // invoice extension row: an invoice, a credit note when the value is
    // below 0; a euro item when currency_value is given.
    static void open_item(const char *account, const char *reference, double value, const char *status = "O",
                          double currency_value = 0, char letter_status = ' ')
    {
        SlitemRec item{};
        fieldtext::fill(item.account, account);
        fieldtext::copy(item.item_ref, reference);
        fieldtext::copy(item.doc_type, value < 0 ? "CRN" : "INV");
        fieldtext::copy(item.status, status);
        fieldtext::copy(item.item_date, "01/05/26");
        fieldtext::copy(item.control_account, kControl);
        item.base_value = item.doc_value = value;
        item.value = item.outstanding = status[0] == 'C' ? 0 : value;
        if (currency_value != 0) {
            fieldtext::copy(item.currency, "EUR");
            item.doc_value = item.outstanding = currency_value;
        }
        item.cop_status[0] = letter_status;
        char key[SLITEM_M_KEY1_LEN + 1];
        SlitemRecKey1(key, item.account, item.item_ref);
        testco::put_row(testco::table_path(TABLE_SLITEM), &item, sizeof item, key);
        SlinvxRec cross{};
        fieldtext::copy(cross.invoice_key, LedgerItemKey(account, reference));
        char xkey[FILE_KEY_LEN + 1];
        SlinvxRecKey1(xkey, cross.invoice_key);
        testco::put_row(testco::table_path(TABLE_SLINVX), &cross, sizeof cross, xkey);
        fresh();
    }
    // Every item by "<account>/<reference>".
    static std::map<std::string, SlitemRec> items()
    {
        std::map<std::string, SlitemRec> out;
        for (const SlitemRec &i : testco::stored_rows<SlitemRec>(TABLE_SLITEM))
            out[fieldtext::trimmed(i.account, sizeof i.account) + "/" + fieldtext::trimmed(i.item_ref)] = i;
        return out;
    }
    static bool cross_row(const char *account, const char *reference)
    {
        char key[FILE_KEY_LEN + 1];
        SlinvxRecKey1(key, LedgerItemKey(account, reference));
        return testco::row_exists(testco::table_path(TABLE_SLINVX), key);
    }
    static std::string system_log()
    {
        std::ifstream in(std::string(Get_wdname()) + "/log/system.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // What the items leave open at home.
    static double outstanding_sum()
    {
        double sum = 0;
        for (const auto &[key, item] : items()) sum += item.value;
        return sum;
    }
    // The wait status of a child that runs the posting (true: kept), killed
    // at the point kill_at names through kill_variable.
    template <typename Body>
    static int post_in_child(const char *kill_variable, const char *kill_at, Body body)
    {
        FileCloseAllSlots();
        const int status = testco::status_of_child(kill_variable, kill_at, [&body] {
            ResetRunState();
            return body();
        });
        fresh();
        return status;
    }
};

#endif
