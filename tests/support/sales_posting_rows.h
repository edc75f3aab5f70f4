// Customers, control accounts and unposted invoice pages for the sales
// invoice batch posting, put straight into the company's tables.
#ifndef TESTS_SUPPORT_SALES_POSTING_ROWS_H
#define TESTS_SUPPORT_SALES_POSTING_ROWS_H

#include <cstdio>
#include <string>
#include <vector>

#include "cerecs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "company_rows.h"
#include "numbered.h"
#include "prrecs.h"
#include "slrecs.h"
#include "tables.h"
#include "xstructs.h"

namespace slrows {

// One distribution line: its account, its amount (base and invoice
// currency alike), its type ('G' goods, 'V' VAT) and job.
struct Slot {
    const char *account;
    double amount;
    char type = 'G';
    const char *job = "";
};

inline void customer(const char *code, double credit_limit = 0, double order_total = 0)
{
    SlcustRec c{};
    std::snprintf(c.account, sizeof c.account, "%-8.8s", code);
    std::snprintf(c.name, sizeof c.name, "Customer %s", code);
    c.credit_limit = credit_limit;
    c.order_total = order_total;
    testco::put_row(testco::table_path(TABLE_SLCUST), &c, sizeof c, c.account);
}

// A customer and his payment letters: whether he takes his letters himself
// ("Y") or is sent them ("N"), the invoice amount from which letters count,
// and his default payment category and terms.
inline void customer_with_letters(const char *code, const char *letter_flag, double threshold,
                                  const char *category = "", const char *terms = "")
{
    SlcustRec c{};
    std::snprintf(c.account, sizeof c.account, "%-8.8s", code);
    std::snprintf(c.name, sizeof c.name, "Customer %s", code);
    std::snprintf(c.letter_flag, sizeof c.letter_flag, "%s", letter_flag);
    c.letter_threshold = threshold;
    std::snprintf(c.pay_category, sizeof c.pay_category, "%s", category);
    std::snprintf(c.pay_terms, sizeof c.pay_terms, "%s", terms);
    testco::put_row(testco::table_path(TABLE_SLCUST), &c, sizeof c, c.account);
}

// The sales ledger's default control row, with its journal account.
inline void control_account(const char *account, const char *journal_account = "")
{
    CecontRec c{};
    std::snprintf(c.key_text, sizeof c.key_text, "R         ");
    std::snprintf(c.control_account, sizeof c.control_account, "%s", account);
    std::snprintf(c.ja_account, sizeof c.ja_account, "%s", journal_account);
    testco::put_row(testco::table_path(TABLE_CECONT), &c, sizeof c, c.key_text);
}

// An invoice page in pounds of period 05 of 2026; its gross is the sum of
// its lines.
inline SlinvRec invoice_row(const char *batch, const char *customer_code, const char *number, int page = 1,
                            std::vector<Slot> slots = {{"4000-100", 100}, {"2200-100", 20, 'V'}},
                            const char *indicator = "N", const char *date = "10/05/26")
{
    SlinvRec r{};
    fieldtext::fill(r.batch_no, batch);
    fieldtext::fill(r.customer, customer_code);
    fieldtext::fill(r.invoice_no, number);
    std::snprintf(r.page_no, sizeof r.page_no, "/%03d", page);
    std::snprintf(r.invoice_date, sizeof r.invoice_date, "%s", date);
    std::snprintf(r.due_date, sizeof r.due_date, "%s", date);
    std::snprintf(r.cust_name, sizeof r.cust_name, "Invoice %s", number);
    std::snprintf(r.currency, sizeof r.currency, "GBP");
    r.exchange_rate = 1;
    double gross = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const int s = static_cast<int>(i);
        std::snprintf(numbered::text(r, &SlinvRec::nl_code_0, s), sizeof r.nl_code_0, "%s", slots[i].account);
        numbered::text(r, &SlinvRec::goods_vat_0, s)[0] = slots[i].type;
        numbered::set_number(r, &SlinvRec::value_0, s, slots[i].amount);
        numbered::set_number(r, &SlinvRec::foreign_value_0, s, slots[i].amount);
        std::snprintf(numbered::text(r, &SlinvRec::job_code_0, s), sizeof r.job_code_0, "%s", slots[i].job);
        gross += slots[i].amount;
    }
    r.amount = r.foreign_amount = gross;
    std::snprintf(r.posting_ind, sizeof r.posting_ind, "%s", indicator);
    std::snprintf(r.eff_date, sizeof r.eff_date, "%s", date);
    std::snprintf(r.period, sizeof r.period, "05");
    std::snprintf(r.year, sizeof r.year, "2026");
    return r;
}

inline void invoice(const char *batch, const char *customer_code, const char *number, int page = 1,
                    std::vector<Slot> slots = {{"4000-100", 100}, {"2200-100", 20, 'V'}}, const char *indicator = "N",
                    const char *date = "10/05/26")
{
    const SlinvRec r = invoice_row(batch, customer_code, number, page, slots, indicator, date);
    char key[SLINV_M_KEY1_LEN + 1];
    SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
    testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
}

// A first page of an origin kind ('b', 'o', 'r', 't' or blank) and credit
// marker ("C", "R" or blank).
inline void invoice_of_origin(const char *batch, const char *customer_code, const char *number, char origin,
                              const char *marker, std::vector<Slot> slots)
{
    SlinvRec r = invoice_row(batch, customer_code, number, 1, slots);
    r.source[0] = origin;
    std::snprintf(r.credit_marker, sizeof r.credit_marker, "%s", marker);
    char key[SLINV_M_KEY1_LEN + 1];
    SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
    testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
}

// A first page with its extension (VAT registers, payment category, rates
// and the like) in the extension tables beside it.
inline bool invoice_with_extension(const SlinvRec &r, const SlinvX &x)
{
    SelectExtensions(TABLE_SLINV, -1);
    return FileWriteX(TABLE_SLINV, 2, -1, &r, &x, 0, sizeof r, sizeof x) != 0;
}

inline bool invoice_with_extension(const char *batch, const char *customer_code, const char *number, const SlinvX &x)
{
    return invoice_with_extension(invoice_row(batch, customer_code, number), x);
}

// The project and expense code of each line of an invoice page, in line
// order ("" for a line without).
struct LineProject {
    const char *project, *expense;
};

inline void invoice_projects(const char *batch, const char *customer_code, const char *number, int page,
                             std::vector<LineProject> lines)
{
    PrsiRec r{};
    char key[SLINV_M_KEY1_LEN + 1];
    SlinvRecKey1(key, batch, customer_code, number, fieldtext::printed("/%03d", page).c_str());
    std::snprintf(r.page_key, sizeof r.page_key, "%s", key);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int s = static_cast<int>(i);
        std::snprintf(numbered::text(r, &PrsiRec::project_0, s), sizeof r.project_0, "%s", lines[i].project);
        std::snprintf(numbered::text(r, &PrsiRec::expense_0, s), sizeof r.expense_0, "%s", lines[i].expense);
    }
    testco::put_row(testco::table_path(TABLE_PRSI), &r, sizeof r, r.page_key);
}

}  // namespace slrows

#endif
