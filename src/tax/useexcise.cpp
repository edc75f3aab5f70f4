// Use and excise classifications, their matrices and the excise of an
// order's discount.
#include "useexcise.h"

#include <cctype>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "codebrowse.h"
#include "cwin.h"
#include "excise.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"

namespace {

// A keyed row's presence: 1, 0, or -1 for an allowed blank.
int checked(int table, const char *key, bool blank, int show, int blank_allowed, void *row)
{
    // The blank is settled before the table is read. As -1 is also true in a condition, a caller
    // can accept a blank with a plain test, or ask for 1 when it needs a real row.
    if (blank) {
        if (blank_allowed) return -1;
        if (show) FileRowPopup(table, "", "file_row_key_blank", 0);
        return 0;
    }
    return FileReadKeyChecked(table, 1, key, row, nullptr, show ? -1 : 0, 0) ? 1 : 0;
}

// The side is the first character of the key and up to ten characters of the type follow, so one
// type name can stand on both sides. Blankness is judged by the type alone, since the side already
// fills the key.
int type_row(int table, char side, const char *type, int show, int blank_allowed)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%c%.*s", side, 10, type ? type : "");
    // Only the row's presence matters and its content is dropped, but the buffer must still hold a
    // whole row of whichever table is passed.
    char row[64];
    return checked(table, key, fieldtext::blank(type), show, blank_allowed, row);
}

int code_row(int table, const char *code, int width, int show, int blank_allowed)
{
    char key[FILE_KEY_LEN + 1];
    // Text past the width plays no part: with a width of 3, ABCD is looked up as ABC.
    std::snprintf(key, sizeof key, "%.*s", width, code ? code : "");
    char row[128];
    return checked(table, key, fieldtext::blank(code), show, blank_allowed, row);
}

// The item type leads the key and the account type follows, the reverse of the order in which the
// look-up calls take them.
std::string matrix_key(const char *item_type, const char *account_type)
{
    char key[CEUSEMAT_M_KEY1_LEN + 1];
    return CeusematRecKey1(key, item_type, account_type);
}

// The code a matrix row names for an item type dealt with an account type.
template <typename Row, size_t N>
int matrix_code(int table, char (Row::*field)[N], char *code, const char *account_type, const char *item_type)
{
    Row row;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", matrix_key(item_type, account_type).c_str());
    if (!FileRead(table, 1, 'D', 1, key, 0, &row, 0)) return 0;
    // N is the size of the row's field, so the caller's buffer needs N bytes. When there is no
    // row, the buffer keeps what it held.
    fieldtext::copy(code, N, row.*field, N - 1);
    return 1;
}

// The description of a code, read again only when the code changes.
struct DescriptionCache {
    // The starting value is no code, so the first request goes through the look-up path even when
    // it is for a blank.
    std::string code = "\x01";
    char text[61] = "";

    template <typename Fill>
    const char *of(const char *code_in, Fill fill)
    {
        const std::string wanted = fieldtext::trimmed(code_in);
        if (wanted == code) return text;
        // The code is noted before the read, so one without a description is remembered too and
        // gives an empty text without another read. The returned pointer is to the cache's own
        // text, which the next different code overwrites.
        code = wanted;
        text[0] = '\0';
        if (!wanted.empty()) fill(wanted.c_str());
        return text;
    }
};

// The side the type browses show (their row filter takes no context).
char g_browse_side = CE_SIDE_ACCOUNT;

// Tests the first byte of the raw row, so tables browsed this way must begin with the side.
int on_browse_side(const char *row) { return row[0] == g_browse_side; }

// Types of one side: the rows of that side, the type shown without it.
template <typename Row, size_t N>
int type_browse(int table, char *type, char side, const char *caption, char (Row::*type_field)[N])
{
    static Row row;
    // Whatever is not the account side is treated as the item side.
    g_browse_side = side == CE_SIDE_ACCOUNT ? CE_SIDE_ACCOUNT : CE_SIDE_ITEM;
    BrSelrec(on_browse_side, 0);
    // The side heads the start key, so the browse opens among the rows of that side, at the type
    // already entered.
    const std::string start = fieldtext::printed("%c%s", g_browse_side, type ? type : "");
    if (!codebrowse::chosen(table, start.c_str(), 11, &row, sizeof row, caption,
                            {{caption, 11, row.*type_field}, {"c_description", 30, row.description}}))
        return 0;
    // Without a place for the type the choice is dropped, yet the result is still 1.
    if (type) fieldtext::copy(type, N, fieldtext::trimmed(row.*type_field).c_str());
    return 1;
}

// The item and account types of a matrix row, " / " between them.
void matrix_types(char *target, const char *row)
{
    // The excise matrix browse comes through here as well, so its row must keep the two types
    // where CeusematRec has them. The printed widths make 10 + 3 + 10 = 23 characters, the width
    // of the column.
    const auto &matrix = *reinterpret_cast<const CeusematRec *>(row);
    std::sprintf(target, "%-10.10s / %-10.10s", matrix.item_type, matrix.account_type);
}

template <typename Row>
int matrix_browse(int table, char *item_type, char *account_type, const char *caption, const char *code_caption,
                  void *code_field_of_row, int code_width, Row &row)
{
    const std::string start = matrix_key(item_type, account_type);
    brfmtfld(1, matrix_types);   // the two types, padded, in the first column
    if (!codebrowse::chosen(table, start.c_str(), 20, &row, sizeof row, caption,
                            {{caption, 23, row.item_type}, {code_caption, code_width, code_field_of_row},
                             {"c_description", 30, row.description}}))
        return 0;
    // Both targets need eleven bytes, ten characters and the terminator, and change only when a
    // row was chosen.
    fieldtext::copy(item_type, 11, fieldtext::trimmed(row.item_type, 10).c_str());
    fieldtext::copy(account_type, 11, fieldtext::trimmed(row.account_type).c_str());
    return 1;
}

} // namespace

extern "C" {

int CeValidateUseType(char side, const char *type, int show, int blank_allowed)
{
    return type_row(TABLE_CEUSETYP, side, type, show, blank_allowed);
}

int CeValidateExciseType(char side, const char *type, int show, int blank_allowed)
{
    return type_row(TABLE_CEEXTYP, side, type, show, blank_allowed);
}

int CeValidateUseCode(const char *code, int show, int blank_allowed)
{
    return code_row(TABLE_CEUSECOD, code, 10, show, blank_allowed);
}

int CeValidateExciseCode(const char *code, int show, int blank_allowed)
{
    return code_row(TABLE_CEEXCOD, code, 3, show, blank_allowed);
}

int CeReadExciseCodeChecked(const char *code, CeexcodRec *record, int show, int blank_allowed)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.3s", code ? code : "");
    CeexcodRec row;
    const int found = checked(TABLE_CEEXCOD, key, fieldtext::blank(code), show, blank_allowed, &row);
    // Only a row that was really read is handed over. After an allowed blank the result is -1 and
    // the caller's record stays as it was.
    if (found == 1 && record) *record = row;
    return found;
}

int CeUseCodeForTypes(char *code, const char *account_type, const char *item_type)
{
    return matrix_code(TABLE_CEUSEMAT, &CeusematRec::use_code, code, account_type, item_type);
}

int CeExciseCodeForTypes(char *code, const char *account_type, const char *item_type)
{
    return matrix_code(TABLE_CEEXMAT, &CeexmatRec::excise_code, code, account_type, item_type);
}

const char *CeUseCodeDesc(const char *code)
{
    // The cache lasts between calls and the result points into it, so a caller that needs two
    // descriptions at once must copy the first. Being static, it is used in the lambda without a
    // capture.
    static DescriptionCache cache;
    return cache.of(code, [](const char *wanted) {
        CeusecodRec row;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", wanted);
        if (FileRead(TABLE_CEUSECOD, 1, 'D', 1, key, 0, &row, 0)) fieldtext::copy(cache.text, row.description);
    });
}

const char *CeExciseCodeDesc(const char *code)
{
    // Separate from the cache of the use codes, so that asking for both kinds in turn does not
    // make each push out the other.
    static DescriptionCache cache;
    return cache.of(code, [](const char *wanted) {
        CeexcodRec row;
        if (CeReadExciseCode(wanted, &row, 0)) fieldtext::copy(cache.text, row.description);
    });
}

const char *CeNarrative019Desc(const char *code)
{
    static char text[61];
    // One shared buffer serves all calls. It is emptied first, so an unknown or blank code gives
    // an empty text and not the previous description.
    text[0] = '\0';
    NarrativeCodeRec row;
    if (!fieldtext::blank(code) && NarrativeCodeRead("019", code, &row)) fieldtext::copy(text, row.description);
    return text;
}

double CeCompactExciseTaxAmount(double value, const CompactExcise *excise, int decimals)
{
    LineExcise line;
    // Zeroed so that the fields the compact form does not supply reach the calculation empty.
    std::memset(&line, 0, sizeof line);
    fieldtext::copy(line.code, excise->code);
    fieldtext::copy(line.included, excise->included);
    fieldtext::copy(line.exempt, excise->exempt);
    return CeExciseTaxAmount(value, &line, decimals);
}

// A chain of look-ups in which a failed step means no excise: the account type, the item type
// named by the OPDISCEXC key, the matrix code for the pair, and the row of that code, which holds
// the rate.
double OpDiscountExciseRate(const char *account_excise_type)
{
    // A blank account type gives -1 and passes, so the matrix is then asked for a row with a blank
    // account type.
    if (!CeValidateExciseType(CE_SIDE_ACCOUNT, account_excise_type, 0, 1)) return 0;
    const std::string item_type = fieldtext::trimmed(GetSysKeyText("OPDISCEXC"), 10);
    // The item type has to be a real row, hence the test for 1.
    if (item_type.empty() || CeValidateExciseType(CE_SIDE_ITEM, item_type.c_str(), 0, 0) != 1) return 0;
    char code[4];
    if (!CeExciseCodeForTypes(code, account_excise_type, item_type.c_str())) return 0;
    CeexcodRec row;
    if (!CeReadExciseCode(code, &row, 0)) return 0;
    // The cast keeps a character above 127 from reaching toupper as a negative value, for which
    // its result is undefined.
    return std::toupper((unsigned char)row.disc_exempt[0]) == 'Y' ? 0 : row.rate;
}

void OpAddDiscountExcise(const OpheadRec *header, double *total, double *tax, int decimals,
                         const char *account_excise_type)
{
    // With this key set, total and tax are both left untouched.
    if (IsSysKeyYes("OPSPLITVAT", "00")) return;
    const double rate = OpDiscountExciseRate(account_excise_type);
    // The discount is rounded before the rate is applied and the excise after it: 33.333 becomes
    // 33.33, and at 10 percent the excise is 3.33. A total of 120 that holds a tax of 20 then
    // becomes 100 + 23.33 = 123.33, and the tax 23.33.
    const double excise = voskround(rate * voskround(header->discount_value, decimals) / 100, decimals);
    *total = *total - *tax + voskround(*tax + excise, decimals);
    *tax += excise;
}

// Only one of the two records is read, the item extension with DA0690 and the order line without
// it, so the other pointer is not touched.
double OpLineUnitValue(const OpdetRec *line, const OpdetX *item, double value)
{
    // The factor moved to the extension with DA0690; the dictionary still
    // names both places after their earlier use.
    return value * (IsDa0690Installed() ? item->assessable_value : line->list_price);
}

char *CeTaxFormKey(char *key, const char *ledger, const char *form_name, const char *issue_collect)
{
    return CeformsRecKey1(key, ledger ? ledger : "", form_name ? form_name : "", issue_collect ? issue_collect : "");
}

void CeTaxFormKeySplit(const char *key, char *ledger, char *form_name, char *issue_collect)
{
    // Padding to twelve characters makes the cuts below valid for a short or null key, as substr
    // throws when it starts past the end. The layout is one character of ledger, ten of form name
    // and one of issue or collect; the targets need 2, 11 and 2 bytes.
    const std::string k = fieldtext::printed("%-12.12s", key ? key : "");
    fieldtext::copy(ledger, 2, fieldtext::trimmed(k.substr(0, 1).c_str()).c_str());
    fieldtext::copy(form_name, 11, fieldtext::trimmed(k.substr(1, 10).c_str()).c_str());
    fieldtext::copy(issue_collect, 2, fieldtext::trimmed(k.substr(11, 1).c_str()).c_str());
}

int CeReadTaxForm(const char *ledger, const char *form_name, const char *issue_collect, CeformsRec *record,
                  int show, int blank_allowed)
{
    char key[FILE_KEY_LEN + 1];
    CeTaxFormKey(key, ledger, form_name, issue_collect);
    CeformsRec row;
    // The blank rule is left to FileReadKeyChecked here, and a true answer becomes 1, so this call
    // has no separate -1 for an allowed blank.
    const int found = FileReadKeyChecked(TABLE_CEFORMS, 1, key, &row, nullptr, show ? -1 : 0, blank_allowed);
    if (found && record) *record = row;
    return found ? 1 : 0;
}

int CeTaxFormBrowse(char *ledger, char *form_name, char *issue_collect)
{
    static CeformsRec row;
    std::memset(&row, 0, sizeof row);
    const char *none = nullptr;
    // The key parts carry no terminators of their own: each column shows its width.
    BrFormat(1, fmsg("tax_form_name", none), 'S', 12, 0, row.form_name, 0);
    // A lambda without captures converts to a plain function pointer. It is handed the raw row, so
    // it finds its field by offset.
    brfmtfld(1, [](char *target, const char *r) { std::sprintf(target, "%.10s", r + offsetof(CeformsRec, form_name)); });
    BrFormat(2, fmsg("tax_ledger_indicator", none), 'S', 12, 0, row.ledger, 0);
    brfmtfld(2, [](char *target, const char *r) { std::sprintf(target, "%.1s", r + offsetof(CeformsRec, ledger)); });
    BrFormat(3, fmsg("issue_collect_ind", none), 'S', 12, 0, row.issue_collect, 0);
    brfmtfld(3, [](char *target, const char *r) { std::sprintf(target, "%.1s", r + offsetof(CeformsRec, issue_collect)); });
    BrFormat(4, fmsg("c_description", none), 'S', 30, 0, row.description, 0);
    BrTitle(fmsg("tax_forms", none));
    char start[FILE_KEY_LEN + 1];
    CeTaxFormKey(start, ledger, form_name, issue_collect);
    const int key = browse(4, FileHandle(TABLE_CEFORMS, 1), start, 12, 1, reinterpret_cast<char *>(&row), sizeof row);
    *Getfnkey() = 0;
    // Other keys leave the three parts as the caller passed them.
    if (key != 9) return 0;
    char chosen[FILE_KEY_LEN + 1];
    // The parts are printed at their widths, built into a key and split again, so that they come
    // back trimmed and terminated.
    CeTaxFormKey(chosen, fieldtext::printed("%.1s", row.ledger).c_str(), fieldtext::printed("%.10s", row.form_name).c_str(),
                 row.issue_collect);
    CeTaxFormKeySplit(chosen, ledger, form_name, issue_collect);
    return 1;
}

int CeUseTypeBrowse(char *type, char side)
{
    return type_browse(TABLE_CEUSETYP, type, side, side == CE_SIDE_ACCOUNT ? "cust_supp_ut_prompt" : "stock_serv_ut_prompt",
                       &CeusetypRec::use_type);
}

int CeExciseTypeBrowse(char *type, char side)
{
    return type_browse(TABLE_CEEXTYP, type, side, "cust_supp_et_prompt", &CeextypRec::excise_type);
}

int CeUseCodeBrowse(char *code)
{
    static CeusecodRec row;
    return codebrowse::code(TABLE_CEUSECOD, code, 10, &row, sizeof row, "use_codes",
                            {{"use_code", 10, row.use_code}, {"c_description", 30, row.description}});
}

int CeExciseCodeBrowse(char *code)
{
    static CeexcodRec row;
    return codebrowse::code(TABLE_CEEXCOD, code, 3, &row, sizeof row, "excise_codes",
                            {{"excise_code", 3, row.excise_code}, {"c_description", 20, row.description}});
}

int CeUseMatrixBrowse(char *item_type, char *account_type)
{
    static CeusematRec row;
    return matrix_browse(TABLE_CEUSEMAT, item_type, account_type, "item_acc_use_matrix", "use_code", row.use_code, 10,
                         row);
}

int CeExciseMatrixBrowse(char *item_type, char *account_type)
{
    static CeexmatRec row;
    return matrix_browse(TABLE_CEEXMAT, item_type, account_type, "item_acc_exc_matrix", "excise_code",
                         row.excise_code, 3, row);
}

// Tells how many whole divisors cover the value, and takes the divisor first: 4 and 10 give 3. The
// small amount taken off keeps a quotient such as 3.0000000001, left by floating-point division,
// at 3 instead of 4. A zero divisor gives 0.
double CeilDivide(double divisor, double value)
{
    if (divisor == 0) return 0;
    return std::ceil(value / divisor - 1e-9);
}

} // extern "C"
