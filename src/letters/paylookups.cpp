// Look-ups beside the payment categories and types: whether an account's
// payment category produces letters, and a payment type's ledger and
// payment group (the extension rows "cmptypex.m" and "cmptypex2.m").
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "letterio.h"
#include "lettertables.h"
#include "paycats.h"
#include "plrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

// The extension row of a payment type: 1 found.
template <typename Rec>
int read_type_extension(int table, const char *pay_type, Rec &row)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, fieldtext::printed("%-4.4s", text(pay_type).c_str()).c_str());
    return FileReadRow(table, 1, 'D', 1, key, 0, row) && *Geterrcode() >= 0 ? 1 : 0;
}

// Whether the category produces letters: its letter indicator "Y".
int category_uses_letters(const std::string &code)
{
    if (code.empty()) return 0;
    const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
    if (IsDa0417Installed()) {
        CmPayCategoryRec row{};
        return ReadPayCategory(code.c_str(), 0, &row) && row.letter_indicator[0] == 'Y' ? -1 : 0;
    }
    SlPayMethodRec row{};
    return ReadPayCategoryRow(code.c_str(), 0, &row) && row.letter_indicator[0] == 'Y' ? -1 : 0;
}

bool read_supplier(const char *account, PlsuppRec &row)
{
    char key[FILE_KEY_LEN + 1];
    PlsuppRecKey1(key, text(account).c_str());
    KeepStatus keep;
    return FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, row) && *Geterrcode() >= 0;
}

// A supplier's category is the first three characters of its own.
int supplier_uses_letters(char *category, const char *account)
{
    PlsuppRec supplier{};
    const std::string code = read_supplier(account, supplier) ? text(supplier.pay_category).substr(0, 3) : "";
    fieldtext::copy(category, 5, code.c_str());
    return category_uses_letters(code);
}

} // namespace

extern "C" {

const char *SupplierDefaultPayType(const char *account)
{
    static char answer[5];
    answer[0] = '\0';
    PlsuppRec supplier{};
    if (!read_supplier(account, supplier)) return answer;
    const std::string group = text(supplier.payment_group);
    // The payment types of the group in code order: the first marked as
    // its default ("y", lower case only).
    KeepStatus keep;
    Cmptypex2Rec row{};
    char key[FILE_KEY_LEN + 1] = "";
    for (char mode = 'F'; FileReadRow(TABLE_CMPTYPEX2, 1, mode, 1, key, 0, row) && *Geterrcode() >= 0; mode = 'N') {
        if (text(row.payment_group) != group || row.group_default[0] != 'y') continue;
        fieldtext::copy(answer, sizeof answer, text(row.key_text).c_str());
        break;
    }
    return answer;
}

void PayTypeLedger(char *out, const char *pay_type)
{
    CmptypexRec row{};
    fieldtext::copy(out, 2, read_type_extension(TABLE_CMPTYPEX, pay_type, row) ? text(row.ledger).c_str() : "");
}

void PayTypeGroup(char *out, const char *pay_type)
{
    Cmptypex2Rec row{};
    fieldtext::copy(out, 2,
                    read_type_extension(TABLE_CMPTYPEX2, pay_type, row) ? text(row.payment_group).c_str() : "");
}

int PayTypeRiskDays(const char *pay_type)
{
    CmptypexRec row{};
    return read_type_extension(TABLE_CMPTYPEX, pay_type, row) ? row.risk_days : 0;
}

int PayTypeClosesOnPresentation(const char *pay_type)
{
    CmptypexRec row{};
    const char flag = read_type_extension(TABLE_CMPTYPEX, pay_type, row) ? row.cmclose[0] : '\0';
    if (flag == 'y') return -1;
    if (flag != '\0' && flag != ' ') return 0;
    return SysKeyIs("CMCLOSE", "01", "PRESENTED") ? -1 : 0;
}

int CmAccountUsesLetters(char *category, const char *account, const char *ledger)
{
    std::string code = text(category);
    if (code.empty()) {
        if (text(ledger) != "AR") return supplier_uses_letters(category, account);
        // The whole code of the customer's category: four characters.
        SlcustRec customer{};
        SlcustX ext{};
        const LetterHandleOpen open(LetterCustomerHandle, DBI_MODE_ENQUIRY);
        char key[FILE_KEY_LEN + 1];
        SlcustRecKey1(key, text(account).c_str());
        SelectExtensions(TABLE_SLCUST, -1);
        if (FileReadX(TABLE_SLCUST, 0, LetterCustomerHandle(LETTER_HANDLE_GET, 0), 'D', 1, key, 0, &customer, &ext, 0,
                      sizeof customer, sizeof ext) &&
            *Geterrcode() >= 0)
            code = text(ext.payment_category, 4);
        Seterrcode(NOERROR);
        fieldtext::copy(category, 5, code.c_str());
    }
    return category_uses_letters(code);
}

} // extern "C"
