// The extended customer search: a search text and one of twelve keys turn
// into a where-clause on the customer table (code, alpha, branch, name,
// post code, telephone, the customer's orders, invoices and products),
// restricted to the customers others name as their statement, invoice or
// group customer for the special orders 4 to 6.
//
// The typed value is never written into the clause: the clause has one '?'
// mark where the value goes, and the filter binds the value to it, its
// pattern characters '%', '_' and the escape '\' escaped so that it matches
// only itself. The columns are those of our tables: the customer's code is
// "account", its statement and invoice customers "statement_account" and
// "invoice_account", its post code "postcode"; the branch row is keyed by
// "key_text"; the order header's customer is "account" and the customer's
// order number "supp_ref". Texts are kept as their records hold them (the
// line's order number blank-padded, a blank invoice number empty), so the
// order and its lines are matched, and an order told invoiced, on their
// texts without trailing blanks.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "dblike.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "gbrowse.h"
#include "general.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"

namespace {

constexpr int kOptions = 12;
constexpr int kOptionWidth = 30;
constexpr int kNameWidth = 50;

std::string g_clause;
std::string g_value;

std::string padded_name(int handle)
{
    const char *name = handle >= 0 ? DBTableNamefd(handle) : nullptr;
    return fieldtext::printed("%-*.*s", kNameWidth, kNameWidth, name ? name : "");
}

// "like" the bound value anywhere in the column, or at its start.
constexpr const char *kContains = "like '%' || ? || '%' escape '\\'";
constexpr const char *kBegins = "like ? || '%' escape '\\'";

struct Search {
    int key, max;
    const char *title;
};

const Search kSearches[] = {
    {2, 8, "by_cust_code"},       {3, 8, "by_alpha_code"},     {4, 10, "by_branch_code"},
    {5, 32, "by_name"},           {6, 8, "by_order_point_cust"}, {7, 32, "by_postcode"},
    {8, 32, "by_telephone"},      {10, 20, "by_cust_order_no"}, {11, 10, "by_sales_order_no"},
    {12, 10, "by_invoice_no"},    {13, 20, "by_product_inv"},   {14, 20, "by_product_ord"},
};

}  // namespace

extern "C" {

const char *SqlSearchText(const char *text)
{
    const std::string t = fieldtext::trimmed(text ? text : "");
    g_value = fieldtext::blank(t.c_str()) ? "" : DBLikeValue(t.c_str(), (int)t.size());
    return g_value.c_str();
}

const char *CustomerSearchClause(void) { return g_clause.c_str(); }

const char *CustomerSearchValue(void) { return g_value.c_str(); }

int CustomerSearchApply(int handle)
{
    const char *value = g_value.c_str();
    return DBFilterValues(handle, g_clause.c_str(), 1, &value);
}

int CustomerSearchBuild(int key, int order, const char *text, const char *customer_table,
                        const char *branch_table, const char *header_table, const char *line_table)
{
    const std::string T = customer_table;
    SqlSearchText(text);
    std::string &w = g_clause;
    w.clear();
    if (order == 4 || order == 5 || order == 6) {
        const char *kind = order == 4 ? "statement_account" : order == 5 ? "invoice_account" : "group_account";
        w = fieldtext::printed("exists ( select %s.account from %s s \t\t\t\twhere %s.account = s.%s and ", T.c_str(),
                               T.c_str(), T.c_str(), kind);
    }
    const char *H = header_table;
    bool close = order != 3;
    switch (key) {
    case 2:
    case 3:
        if (order == 3) return 0;
        w += fieldtext::printed("%s.%s %s )", T.c_str(), key == 2 ? "account" : "alpha", kContains);
        close = false;
        break;
    case 4:
        w += fieldtext::printed("exists ( select k.key_text from %s k\t\t\t\t\t\t\t\twhere k.key_text = %s.account "
                                "\t\t\t\t\t\t\t\tand k.branch_code %s)",
                                branch_table, T.c_str(), kContains);
        break;
    case 5: w += fieldtext::printed("%s.name %s ", T.c_str(), kContains); break;
    case 6:
        if (order != 3) return -1;
        w = fieldtext::printed("statement_account %s ", kContains);
        close = false;
        break;
    case 7: w += fieldtext::printed("%s.postcode %s ", T.c_str(), kContains); break;
    case 8: w += fieldtext::printed("%s.telephone %s ", T.c_str(), kContains); break;
    case 10:
        w += fieldtext::printed("%s.account in \t\t\t\t\t\t\t(select account from %s \t\t\t\t\t\t\twhere "
                                "supp_ref %s)",
                                T.c_str(), H, kBegins);
        break;
    case 11:
    case 12:
        w += fieldtext::printed("exists ( select o.account from %s o\t\t\t\t\t\t\t\twhere o.account = %s.account "
                                "\t\t\t\t\t\t\t\tand o.%s %s)",
                                H, T.c_str(), key == 11 ? "order_no" : "invoice_no", kContains);
        break;
    case 13:
    case 14:
        w += fieldtext::printed("exists ( select o.account from %s o \t\t\t\t\t\t\t\twhere exists( select order_no "
                                "from %s d \t\t\t\t\t\t\t\twhere rtrim(o.order_no) = rtrim(d.order_no) and "
                                "d.product %s) \t\t\t\t\t\t\t\tand coalesce(rtrim(o.invoice_no), '') %s '' "
                                "and o.account = %s.account)",
                                H, line_table, kContains, key == 13 ? ">" : "=", T.c_str());
        break;
    default: return 0;
    }
    if (close) w += ")";
    return 1;
}

int CustomerExtendedSearch(int handle, char *code, char *title, int *order, int *mode)
{
    char text[33];
    fieldtext::copy(text, code ? code : "");
    g_clause.clear();
    int result = -1;
    char options[kOptions][kOptionWidth + 1];
    static const char *const kOptionIds[kOptions] = {
        "extmn_cust_code", "extmn_alpha_code", "extmn_branch_code", "extmn_cust_name",
        "extmn_op_cust_code", "extmn_postcode", "extmn_phone", "extmn_cust_ord_no",
        "extmn_sales_ord_no", "extmn_inv_no", "extmn_prod_code_inv", "extmn_prod_code_ord"};
    for (int n = 0; n < kOptions; ++n) fieldtext::copy(options[n], fmsg(kOptionIds[n], (const char *)nullptr));
    openform("cust_ext_menu");
    useform("cust_ext_menu");
    putarray("cust_ext_menu", "search_string", 0, text);
    for (int n = 0; n < kOptions; ++n) putarray("cust_ext_menu", "menu_option", n + 1, options[n]);
    *Getfnkey() = 0;
    const std::string legend1 = FnKeyLegend("cust_opt_1", (const char *)nullptr);
    const std::string legend2 = FnKeyLegend("cust_opt_2", (const char *)nullptr);
    fkeys(legend1.c_str(), legend2.c_str());
    allowkey(1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 0);
    WRecordSourceLocation("VALIDGET", "gen/genbrowse", 2355);
    const int key = getfield("search_string", "S32", text);
    const bool database = handle >= 0 && DBIsTablefd(handle);
    if (key == 1) {
        result = 0;
    } else {
        const Search *search = nullptr;
        for (const Search &s : kSearches)
            if (s.key == key) search = &s;
        const std::string trimmed = fieldtext::trimmed(text);
        if (search && !trimmed.empty() && (int)trimmed.size() > search->max) {
            fpopmsg("invalid_search_len", std::to_string(search->max).c_str());
            *Getfnkey() = 0;
        } else if (search) {
            if (key >= 10 && !IsSysKeyYes("OP_INSTAL", "00")) {
                fpopmsg("op_not_installed");
                *Getfnkey() = 0;
            }
            const std::string customers = padded_name(handle);
            const std::string branches = padded_name(FileHandle(TABLE_SLCUSTCK2, 1));
            const std::string headers = padded_name(FileHandle(TABLE_OPHEAD, 1));
            const std::string lines = padded_name(FileHandle(TABLE_OPDET, 1));
            const int built = CustomerSearchBuild(key, *order, text, customers.c_str(), branches.c_str(),
                                                  headers.c_str(), lines.c_str());
            if (built < 0) {
                fpopmsg("ord_pnt_error");
                *Getfnkey() = 0;
            } else {
                if (built > 0 && database) {
                    const int status = CustomerSearchApply(handle);
                    if (status != 0)
                        aborterr(fmsg(status == -2 ? "sql_syntax_error" : "sql_unknown", (const char *)nullptr));
                }
                fieldtext::copy(title, 79, fmsg(search->title, (const char *)nullptr));
                if (key == 2 || key == 3) {
                    *order = key == 2 ? 2 : 1;
                    *mode = 99;
                    fieldtext::copy(code, 9, text, 8);
                } else {
                    *order = 0;
                }
            }
        }
    }
    allowkey(0);
    fkeys("", "");
    closform("cust_ext_menu");
    return result;
}

}  // extern "C"
