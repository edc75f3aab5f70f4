// The checks a document makes before it takes a customer (active, allowed
// for the document's use, receiving statements), and the despatch warning
// of a warehouse whose country asks the user to confirm despatches.
#include <cstdio>
#include <cstring>
#include <string>

#include "addresses.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "oprecs.h"
#include "scopes.h"
#include "ship.h"
#include "slrecs.h"
#include "strecs.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Decides whether a customer may stand on a document, and warns when goods leave from a warehouse
// whose country wants that. The three customer checks share one path: customer_part supplies the
// columns, the check tests them, and on failure ask puts the choice to the user, so the result is
// 1 for passed, 0 for go on anyway and -1 for re-enter. The despatch warning works apart from
// them, following the order to a warehouse, its address and its country. CustomerTypeText and
// OrderDespatchWarehouse return static text that their next call overwrites.
constexpr const char *kNone = nullptr;
// Serves the customer reads and also the order-line handle in OrderDespatchWarehouse.
constexpr int kCustomerSlot = 3;

// The extension part to check: the caller's, else the customer's as read;
// a customer that cannot be read leaves blank columns.
SlcustX customer_part(const char *account, const SlcustX *given)
{
    SlcustX x;
    std::memset(&x, 0, sizeof x);
    if (given) return *given;
    SlcustRec customer;
    std::memset(&customer, 0, sizeof customer);
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, account ? account : "");
    SelectExtensions(TABLE_SLCUST, -1);
    KeepStatus keep;
    // Cleared again on failure, so that nothing a failed read may have left counts as data. Blank
    // columns then pass the status and statement checks, so an unknown account raises no pop-up
    // there.
    if (!FileReadX(TABLE_SLCUST, kCustomerSlot, -1, 'D', 1, key, 0, &customer, &x, 1, sizeof customer, sizeof x))
        std::memset(&x, 0, sizeof x);
    return x;
}

// Only a lower-case 'n' refuses; a blank or empty flag counts as yes.
bool is_no(const char *flag) { return flag[0] == 'n'; }

// The failed check's pop-up: F9 goes on (0), F1 re-enters (-1).
int ask(const std::string &text)
{
    allowkey(1, 9, 0);
    const std::string legend = FnKeyLegend("f1_reenter", "f9_continue", kNone);
    const int key = poplist(text.c_str(), legend.c_str(), kNone);
    allowkey(0);
    // Any key other than 9 is taken as re-enter.
    return key == 9 ? 0 : -1;
}

std::string account_text(const char *account) { return fieldtext::trimmed(account ? account : ""); }

}  // namespace

extern "C" {

int CheckCustomerActive(const char *account, const SlcustX *given)
{
    AppContextScope context("sl", "system");
    const SlcustX x = customer_part(account, given);
    // A blank or empty status counts as active, just as 'A' does.
    if (x.status[0] == 'A' || x.status[0] == ' ' || x.status[0] == '\0') return 1;
    return ask(fmsg("not_active_cust", account_text(account).c_str(), kNone));
}

int CheckCustomerType(const char *account, const SlcustX *given, const char *letters)
{
    AppContextScope context("sl", "system");
    const SlcustX x = customer_part(account, given);
    const std::string wanted = letters ? letters : "";
    auto asks = [&](char letter) { return wanted.find(letter) != std::string::npos; };
    // One permitted use is enough: for "OI" with order_cust 'n' and invoice_cust blank, the
    // invoice test passes and the result is 1. Without any of O, I, S or G in the letters nothing
    // can match, so the user is asked.
    if ((asks('O') && !is_no(x.order_cust)) || (asks('I') && !is_no(x.invoice_cust)) ||
        (asks('S') && !is_no(x.statement_cust)) || (asks('G') && !is_no(x.group_cust)))
        return 1;
    return ask(fmsg("incorrect_type", CustomerTypeText(letters), kNone));
}

int CheckStatementCustomer(const char *account, const SlcustX *given)
{
    AppContextScope context("sl", "system");
    const SlcustX x = customer_part(account, given);
    if (!is_no(x.statement_cust)) return 1;
    return ask(fmsg("non_statement_cust", account_text(account).c_str(), kNone));
}

const char *CustomerTypeText(const char *letters)
{
    static std::string text;
    text.clear();
    // At most four letters are described, and null gives an empty text. "OI" joins the messages
    // cust_type_O and cust_type_I, each followed by a space.
    const size_t count = letters ? strnlen(letters, 4) : 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string id = std::string("cust_type_") + letters[i];
        text += fmsg(id.c_str(), kNone);
        text += ' ';
    }
    return text.c_str();
}

// The header's own warehouse wins; failing that, the first line of kind 'P' decides. Two blanks
// come back when neither names one, so callers test for blank, not for null.
const char *OrderDespatchWarehouse(const OpheadRec *header)
{
    static char warehouse[3];
    std::snprintf(warehouse, sizeof warehouse, "  ");
    if (!fieldtext::blank(header->warehouse, 2)) {
        fieldtext::copy(warehouse, sizeof warehouse, header->warehouse, 2);
        return warehouse;
    }
    KeepStatus keep;
    const int handle = FileHandle(TABLE_OPDET, kCustomerSlot);
    if (handle < 0) return warehouse;
    char order_key[FILE_KEY_LEN + 1];
    OpheadRecKey1(order_key, header->order_no);
    // Kept apart from the buffer handed to ARead, as the number that each line read is compared
    // with.
    const std::string order = order_key;
    char key[DBI_KEY_SIZE] = {};
    std::snprintf(key, sizeof key, "%s", order.c_str());
    // The order number alone is no line's key: it positions before the first.
    ARead(handle, DBI_READ_D, key, 1, 0, nullptr, 0);
    OpdetRec line;
    for (;;) {
        std::memset(&line, 0, sizeof line);
        if (ARead(handle, DBI_READ_N, key, 1, 0, &line, sizeof line) < 0) break;
        // Reading on in key order runs into the next order's lines, so a different order number
        // ends the search.
        if (std::strncmp(line.order_no, order.c_str(), 10) != 0) break;
        // The first such line settles it even when its warehouse is blank; later lines are not
        // consulted.
        if (line.line_kind[0] == 'P') {
            fieldtext::pad(warehouse, std::string(line.warehouse, strnlen(line.warehouse, 2)).c_str(), 2);
            break;
        }
    }
    return warehouse;
}

void DespatchCountryWarning(const OpheadRec *header)
{
    // Taken before the reads and the pop-up, so that the caller's function key can be put back
    // whatever they leave there.
    const int kept = *Getfnkey();
    KeepStatus keep;
    // Copied into a string of its own because the function returns its static buffer.
    const std::string warehouse = OrderDespatchWarehouse(header);
    if (!fieldtext::blank(warehouse.c_str())) {
        StkwhRec row;
        StkwhX wx;
        std::memset(&row, 0, sizeof row);
        std::memset(&wx, 0, sizeof wx);
        char key[FILE_KEY_LEN + 1];
        StkwhRecKey1(key, warehouse.c_str());
        SelectExtensions(TABLE_STKWH, -1);
        // Each link must be found and filled in before the next is read; a missing warehouse row
        // or a blank address code ends the chain without a message.
        if (FileReadX(TABLE_STKWH, 1, -1, 'D', 1, key, 0, &row, &wx, 1, sizeof row, sizeof wx) &&
            !fieldtext::blank(wx.address_code)) {
            CeaddrRec address;
            CeaddrX ax;
            if (CeAddressRead(wx.address_code, &address, &ax, 1, 0) && !fieldtext::blank(ax.country_code)) {
                CecntryX country;
                std::memset(&country, 0, sizeof country);
                if (CeCountryRead(ax.country_code, &country, 1, 0) && country.confirm_despatch[0] == 'y') {
                    // The message names the country by its description, or by its code when that
                    // is blank.
                    const std::string name = fieldtext::blank(country.description)
                                                 ? fieldtext::trimmed(country.country_code)
                                                 : fieldtext::trimmed(country.description);
                    fpopmsg("despatch_warn", name.c_str(), kNone);
                }
            }
        }
    }
    *Getfnkey() = kept;
    *Getgotkey() = kept;
}

}  // extern "C"
