// Document links of nominal transactions. A transaction posted before its
// document or its project reference exists takes a provisional one built
// from its own sequence number ("T..."), which enquiries treat as not yet
// assigned.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "docheader.h"
#include "doclinks.h"
#include "filea.h"
#include "fieldtext.h"
#include "general.h"
#include "keyformats.h"
#include "nlgeneral.h"
#include "nlpostfile.h"
#include "scopes.h"
#include "predicates.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// width characters of line from column (from 1), blank past its end.
std::string column(const char *line, size_t from, size_t width)
{
    // Starts as all blanks, so the result has the full width even for a null or short line:
    // columns 5 to 8 of "LINKAB" come out as "AB" and two blanks.
    std::string out(width, ' ');
    const size_t length = line ? std::strlen(line) : 0;
    for (size_t i = 0; i < width && from - 1 + i < length; ++i) out[i] = line[from - 1 + i];
    return out;
}

void put(char *field, size_t width, const std::string &text) { fieldtext::pad(field, text.c_str(), width); }

// "T" and characters 2-10 of the sequence number.
std::string provisional_reference(const NltranRec *tran) { return std::string("T").append(tran->sequence + 1, 9); }

}  // namespace

extern "C" {

// A line's key is its header's key and the line number.
static_assert(NL_DOC_HEADER_KEY == NLDOCH_M_KEY1_LEN, "a document line key starts with its header's key");

// Joins the header's key and the line into one terminated key; key_out needs NL_DOC_KEY + 1 bytes.
// The value returned by dict_key_part is where the terminator goes.
void NlDocLineKey(const char *company, const char *number, const char *line, char *key_out)
{
    NldochRecKey1(key_out, company, number);
    key_out[dict_key_part(key_out, NLDOCH_M_KEY1_LEN, line, NL_DOC_KEY - NLDOCH_M_KEY1_LEN)] = '\0';
}

// Spreads a link line and a detail line over the transaction's link fields and builds the link key
// from document and suffix. number_out needs 16 bytes and line_out 5.
void NlTranFillDocLink(NltranX *x, const char *link_line, const char *detail_line, const char *company,
                       char *number_out, char *line_out)
{
    NlLinkFields l{};
    if (!NlReadLinkLine(link_line, &l)) NlReadLinkLine(" LINK", &l);   // another line links nothing: all blank
    NlTransferFields detail;
    char refused[32];
    NlReadDetailLine(detail_line, &detail, refused);   // only its texts are taken
    std::snprintf(number_out, 16, "%s", l.document);
    std::snprintf(line_out, 5, "%s", l.suffix);
    NlDocLineKey(company, l.document, l.suffix, x->link_key);
    put(x->transaction_type, 3, l.type);
    put(x->transaction_code, 3, l.code);
    put(x->expense_group, 10, l.references[0]);
    // The period is left blank here; NlTranSetDocRefs works it out from the transaction's year and
    // period.
    put(x->pr_period, 6, "");
    put(x->pr_sequence_number, 10, l.references[1]);
    put(x->prev_pr_sequence, 10, l.references[2]);
    put(x->orig_pr_sequence, 10, l.references[3]);
    put(x->project_status, 10, l.references[4]);
    put(x->posting_type, 1, l.posting_type);
    put(x->project_code, 20, detail.project);
    put(x->expense_code, 20, detail.expense);
}

// Completes the link of a transaction: sets the project period, corrects the company, and gives
// provisional values to a missing number or reference. Answers 0 with x unchanged when neither
// feature is in use or when there is nothing to link, otherwise 1.
int NlTranSetDocRefs(NltranX *x, const NltranRec *tran)
{
    if (!IsNlDa1169InUse() && !IsNlPrDa1170InUse()) return 0;
    NlDocKeyParts key{};
    // The link key is widened with blanks to its full length before the split, so a short key
    // still yields all its parts.
    NlDocKeySplit(column(x->link_key, 1, NL_DOC_KEY).c_str(), &key);
    std::string company = key.part1, number = key.part2;
    const std::string line = key.part3;
    char *sequences[3] = {x->pr_sequence_number, x->prev_pr_sequence, x->orig_pr_sequence};
    // Noted before the blanks are filled further down; both the test for nothing to link and the
    // period depend on what the caller gave.
    bool sequences_blank = true;
    for (char *s : sequences) sequences_blank = sequences_blank && blank(s);
    if (blank(number.c_str()) && sequences_blank) return 0;
    // The period is set only for a transaction with a project code or at least one reference. Year
    // 2024 and period 03 make "202403".
    if (!blank(x->project_code) || !sequences_blank) {
        const int year = FourDigitYear(std::atoi(std::string(tran->tran_year, 2).c_str()));
        char period[sizeof tran->tran_period + 1];
        // strnlen stops at the field's size, since the period may fill its field without a
        // terminator.
        fieldtext::pad(period, std::string(tran->tran_period, strnlen(tran->tran_period, sizeof tran->tran_period)).c_str());
        fieldtext::copy(x->pr_period, fieldtext::printed("%.4d%s", year, period).c_str());
    }
    if (!blank(number.c_str()) && line != "0001") {
        char elsewhere[9];
        if (NlDocHeaderCompany(company.c_str(), number.c_str(), elsewhere)) company = elsewhere;
    }
    // The provisional number is T and the whole ten-character sequence, padded to 15: sequence
    // 0000012345 gives "T0000012345" and four blanks.
    if (blank(number.c_str())) {
        char provisional[16];
        std::snprintf(provisional, sizeof provisional, "T%-14.14s", std::string(tran->sequence, 10).c_str());
        number = provisional;
    }
    // The key is rebuilt only now, when both company and number have their final values.
    NlDocLineKey(company.c_str(), number.c_str(), line.c_str(), x->link_key);
    // Only blank references are filled; given ones stay. They hold ten characters, so the first
    // digit of the sequence is dropped to make room for the T: 0000012345 gives "T000012345".
    for (char *s : sequences)
        if (blank(s)) put(s, 10, provisional_reference(tran));
    return 1;
}

// The leading T alone marks a provisional value, so a reference that starts with T counts as
// unassigned whatever follows.
int IsPrRefAssigned(const char *reference) { return !blank(reference) && reference[0] != 'T'; }

// Answers 1 only when the header is found under another company, whose code goes to company_out (9
// bytes). A 0 means either no header or one filed under the company asked for, and company_out is
// untouched.
int NlDocHeaderCompany(const char *company, const char *number, char *company_out)
{
    NldochRec header;
    char key[FILE_KEY_LEN + 1];
    if (!NlDocFindHeader(company, number, &header, key)) return 0;
    const std::string filed = fieldtext::trimmed(header.company, sizeof header.company);
    // Filed where it says: under the company asked for.
    if (std::strncmp(key, NlDocKey(company, number), NL_DOC_HEADER_KEY) == 0) return 0;
    std::snprintf(company_out, 9, "%s", filed.c_str());
    return 1;
}

// Reads by the exact key, without the wider find that NlDocHeaderCompany uses. On 0 the outputs
// are left as they were; on 1 they need 4 and 9 bytes.
int NlDocHeaderRegisterAndAuthoriser(const char *company, const char *number, char *vat_register, char *authoriser)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, NlDocKey(company, number));
    NldochRec header;
    if (!key[0] || !FileReadRow(TABLE_NLDOCH, 1, 'D', 1, key, 0, header)) return 0;
    std::snprintf(vat_register, 4, "%s", fieldtext::trimmed(header.vat_register, 3).c_str());
    std::snprintf(authoriser, 9, "%s", fieldtext::trimmed(header.authoriser, 8).c_str());
    return 1;
}

int IsDocNumberAssigned(const char *number) { return IsPrRefAssigned(number); }

// The transaction's own key as its link row is keyed: year, posting code
// and period, group, sequence.
static void link_row_key(const NltranRec *tran, char *key)
{
    // Each field is taken at its full size, not up to a terminator, so a short value does not
    // shift the fields after it.
    const auto field = [](const auto &f) { return std::string(f, sizeof f); };
    std::string wanted = field(tran->tran_year) + field(tran->posting_code) + field(tran->tran_period) +
                         field(tran->transaction_group) + field(tran->sequence);
    // Zero bytes inside the fields become blanks; otherwise the first one would end the key text
    // early.
    for (char &c : wanted)
        if (c == '\0') c = ' ';
    NltranlkRecKey1(key, wanted.c_str());
}

// Reads the link row by the transaction's own key and copies it to x; without a row x is not
// touched.
int NlTranLinkLoad(const NltranRec *tran, NltranX *x)
{
    char key[FILE_KEY_LEN + 1];
    link_row_key(tran, key);
    NltranlkRec link;
    if (!FileReadRow(TABLE_NLTRANLK, 1, 'D', 1, key, 0, link)) return 0;
    NlTranLinkCopy(x, &link);
    return 1;
}

void NlTranLinkCopy(NltranX *x, const NltranlkRec *link)
{
    fieldtext::copy(x->link_key, link->link_key);
    fieldtext::copy(x->source_ledger, link->source_ledger);
    fieldtext::copy(x->transaction_type, link->transaction_type);
    fieldtext::copy(x->transaction_code, link->transaction_code);
    fieldtext::copy(x->project_code, link->project_code);
    fieldtext::copy(x->expense_group, link->expense_group);
    fieldtext::copy(x->expense_code, link->expense_code);
    fieldtext::copy(x->pr_period, link->pr_period);
    fieldtext::copy(x->pr_sequence_number, link->pr_sequence_number);
    fieldtext::copy(x->prev_pr_sequence, link->prev_pr_sequence);
    fieldtext::copy(x->orig_pr_sequence, link->orig_pr_sequence);
    fieldtext::copy(x->pr_trans_status, link->pr_trans_status);
    fieldtext::copy(x->project_status, link->project_status);
    fieldtext::copy(x->posting_type, link->posting_type);
}

// Reads through the caller's handle and passes the lock on, so row_out can be the row held for a
// later change. Mode 1 is the direct read, as 'D' is in NlTranLinkRead.
int NlTranLinkReadByTran(int link_handle, const NltranRec *tran, int lock, NltranlkRec *row_out)
{
    char key[FILE_KEY_LEN + 1];
    link_row_key(tran, key);
    return AReadRow(link_handle, 1, key, 1, lock, *row_out) >= 0 ? 1 : 0;
}

int NlTranLinkFindTran(int, const NltranlkRec *row, NltranRec *tran_out, NltranX *x_out)
{
    return NlFindTransaction(row->key_text, tran_out, x_out) ? 1 : 0;
}

// Reads a link row in the given mode, then the transaction it points to. Answers 0 for an unknown
// mode, no row, or a row whose transaction is not found. key must have room for FILE_KEY_LEN + 1
// bytes.
int NlTranLinkRead(int tran_handle, int link_handle, char mode, int index, char *key, NltranRec *tran_out,
                   NltranX *x_out)
{
    int read_mode = 0;
    switch (mode) {
    case 'D': read_mode = 1; break;
    case 'F': read_mode = 4; break;
    case 'L': read_mode = 5; break;
    case 'N': read_mode = 2; break;
    case 'P': read_mode = 3; break;
    default: return 0;
    }
    char at[FILE_KEY_LEN + 1];
    // The read works on a copy of the key, so a failed call leaves the caller's position as it
    // was.
    fieldtext::copy(at, key);
    NltranlkRec row;
    if (AReadRow(link_handle, read_mode, at, index, 0, row) < 0) return 0;
    KeepStatus keep;
    if (!NlTranLinkFindTran(tran_handle, &row, tran_out, x_out)) return 0;
    // The modes that move through the file hand back the key reached, from which the next call
    // goes on; a direct read keeps the caller's key.
    if (mode != 'D') std::strcpy(key, at);
    // Copied after the find, which is also given x_out, so the link row's values are the ones that
    // stand.
    NlTranLinkCopy(x_out, &row);
    return 1;
}

int NlTranHasPrRef(const NltranX *x) { return IsPrRefAssigned(x->pr_sequence_number); }

// Reads one 15-character field at a position counted from 1: "LINK", eight characters of company
// and three of ledger. company_out needs 9 bytes and ledger_out 4; both are emptied when the field
// does not start with LINK.
int DocParseLinkField(const char *text, char *company_out, char *ledger_out, int *position)
{
    // The position moves on by one field even when this one is no link, so repeated calls step
    // through the line: 1, 16, 31.
    const size_t at = *position > 0 ? static_cast<size_t>(*position) : 1;
    *position += 15;
    const bool linked = column(text, at, 4) == "LINK";
    fieldtext::copy(company_out, 9, linked ? column(text, at + 4, 8).c_str() : "");
    fieldtext::copy(ledger_out, 4, linked ? column(text, at + 12, 3).c_str() : "");
    return linked ? 1 : 0;
}

}  // extern "C"
