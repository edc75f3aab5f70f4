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
#include "predicates.h"
#include "scopes.h"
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

} // namespace

extern "C" {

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

int CmAccountUsesLetters(char *category, const char *account, const char *ledger)
{
    std::string code = text(category);
    if (code.empty()) {
        if (text(ledger) != "AR") CmSupplierPayCategoryPending();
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
    if (code.empty()) return 0;
    const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
    if (IsDa0417Installed()) {
        CmPayCategoryRec row{};
        return ReadPayCategory(code.c_str(), 0, &row) && row.letter_indicator[0] == 'Y' ? -1 : 0;
    }
    SlPayMethodRec row{};
    return ReadPayCategoryRow(code.c_str(), 0, &row) && row.letter_indicator[0] == 'Y' ? -1 : 0;
}

} // extern "C"
