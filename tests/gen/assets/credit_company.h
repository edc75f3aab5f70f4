// A company of its own per case for the credit services, on both backends,
// with customers (and their credit extensions), sales-ledger items, unposted
// invoice pages and sales orders put in through the table layer or seeded.
#ifndef CREDIT_COMPANY_H
#define CREDIT_COMPANY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../browse/browse_company.h"
#include "company_rows.h"
#include "credit.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "typedrow.h"
#include "syskeys.h"
#include "tables.h"

namespace credit_test {

// Today for every case: 15/06/26.
constexpr const char *kToday = "15/06/26";

struct Customer {
    const char *code;
    double limit = 0;
    char status = ' ';          // credit-control status: 'U', 'S', 'C' or blank
    const char *statement = "";
    const char *currency = "";
    double orders = 0;          // outstanding order value kept on the record
    char risk = ' ';
};

inline void put_customer(const Customer &c)
{
    SlcustRec rec;
    SlcustX ext;
    std::memset(&rec, 0, sizeof rec);
    std::memset(&ext, 0, sizeof ext);
    fieldtext::copy(rec.account, c.code);
    fieldtext::copy(rec.name, (std::string("Customer ") + c.code).c_str());
    fieldtext::copy(rec.statement_account, c.statement);
    std::memcpy(rec.currency, c.currency, std::strlen(c.currency) < 3 ? std::strlen(c.currency) : 3);
    rec.credit_limit = c.limit;
    rec.order_total = c.orders;
    ext.credit_check_status[0] = c.status;
    ext.cop_credit_check[0] = c.risk;
    SelectExtensions(TABLE_SLCUST, -1);
    ASSERT_EQ(FileWriteX(TABLE_SLCUST, 2, -1, &rec, &ext, 0, sizeof rec, sizeof ext), 1) << c.code;
}

// A sales-ledger item: outstanding in the local and the customer's
// currency alike.
struct Item {
    std::string account, ref, kind = "INV";
    std::string date = "01/06/26", due = "";
    double amount = 100, vat = 0;
    char status = 'O';
    double outstanding = -1e300;   // default: the amount
};

inline void put_item(const Item &i)
{
    const double outstanding = i.outstanding == -1e300 ? i.amount : i.outstanding;
    const std::string due = i.due.empty() ? i.date : i.due;
    testco::seed_rows("[slitem.m]\naccount,item_ref,doc_type,item_date,due_date,doc_value,base_value,value,"
                      "outstanding,vat_base,status\n" +
                      testco::seed_value(i.account) + "," + testco::seed_value(i.ref) + "," + i.kind + "," + i.date +
                      "," + due + "," + std::to_string(i.amount) + "," + std::to_string(i.amount) + "," +
                      std::to_string(outstanding) + "," + std::to_string(outstanding) + "," +
                      std::to_string(i.vat) + "," + std::string(1, i.status) + "\n");
}

// An item's extension row with what of it is still unallocated, in the home
// currency and in the item's own.
inline void put_unallocated(const char *account, const char *ref, double home, double own)
{
    char key[SLITEM_M_KEY1_LEN + 1];
    SlitemRecKey1(key, account, ref);
    testco::seed_rows("[slinvx.m]\ninvoice_key,unall_amount,unall_curr_amount\n" + testco::seed_value(key) + "," +
                      std::to_string(home) + "," + std::to_string(own) + "\n");
}

class CreditCompany : public browse_test::BrowseCompany {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_DATE", kToday, 1);
        BrowseCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        scr_log_clear();
    }
    void TearDown() override
    {
        FXForgetTable(TABLE_SLCUST);
        BrowseCompany::TearDown();
        unsetenv("ORDFEED_DATE");
        unsetenv("ORDFEED_TIME");
    }
    // Credit-control mode: the module and the settings it needs.
    void credit_control()
    {
        testco::set_key("CK_INSTAL", "YES");
        testco::set_key("SLCREDGEN", "YES");
        testco::set_key("OPSTATORD", "YES");
        projects({"DA1308"});
    }
    // Exactly these projects; the customer's extension groups follow them.
    void projects(std::initializer_list<const char *> names)
    {
        use(names);
        ResetPredicateCells();
        FileCloseAllSlots();
        FXForgetTable(TABLE_SLCUST);
    }
    static void keys(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        for (const auto &[name, value] : values) testco::set_key(name, value);
        ResetRunState();
    }
};

}  // namespace credit_test

#endif
