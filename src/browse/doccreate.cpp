// The document of a posted nominal-ledger journal: its header from the
// journal's first record, then every record of the journal marked with it.
#include "doccreate.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "docheader.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "journalpage.h"
#include "korel.h"
#include "nljrnread.h"
#include "predicates.h"
#include "prjournal.h"
#include "prpost.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Turns a posted journal into a ledger document and keeps the links between the two. The journal's
// records are first listed in memory with their extensions; the first supplies the header,
// NlDocWriteHeader numbers and files it, and the number then goes into each record's extension.
// The same listing and rewriting set or clear a link to a document made elsewhere. The rest fills
// links in memory, files an audit link, or looks for project lines. The header is filed before the
// records are marked, because filing yields the number they carry.
constexpr int kNumberWidth = 10;

struct Record {
    NlJournalPage page;
    NljrnX ext;
};

// Ten characters are compared, so number must come padded with blanks to that width. Padded "J12"
// has a blank in fourth place where "J123" has a 3, so the two journals stay apart.
bool of_journal(const NlJournalPage &page, const char *number)
{
    return std::strncmp(page.head.journal_key, number, kNumberWidth) == 0;
}

// Every record of the journal with its extension, in key order; none when
// its first record cannot be read.
std::vector<Record> journal_records(const char *journal, int slot)
{
    char number[kNumberWidth + 1];
    std::snprintf(number, sizeof number, "%-10.10s", journal);
    char key[16];
    NlJournalPageKey(key, number, 0);
    std::vector<Record> records;
    Record r;
    std::memset(&r, 0, sizeof r);
    // The first read uses mode 'D' with the key of page 0, the later ones 'N'. A failed read or a
    // record of another journal ends the list.
    for (char mode = 'D'; NljrnReadX(&r.page, &r.ext, 0, slot, mode, 1, key) && of_journal(r.page, number);
         mode = 'N') {
        records.push_back(r);
        // Cleared between reads, so that an extension the next read leaves unfilled does not show
        // the previous record's values.
        std::memset(&r.ext, 0, sizeof r.ext);
    }
    return records;
}

// The user and his name from the journal into the header's pair of fields.
void copy_user(char *user, size_t user_size, char *name, size_t name_size, const char *from)
{
    fieldtext::copy(user, user_size, from);
    fieldtext::copy(name, name_size, NlUserNameOrCode(from));
}

// The document number is left empty, which makes NlDocWriteHeader allocate one. The currency is
// left empty too, so the enquiry shows the base totals and blanks the currency ones.
NldochRec journal_header(const char *journal, const Record &first, int project)
{
    NldochRec h;
    std::memset(&h, 0, sizeof h);
    const NljrnX &x = first.ext;
    const std::string number = fieldtext::printed("%-10.10s", journal);
    // Padded to eight because memcpy copies the field's full width without a terminator. A blank
    // source company gives eight blanks, for which NlDocWriteHeader files the working company.
    const std::string company = fieldtext::printed("%-8.8s", fieldtext::stripped(x.source_company).c_str());
    std::memcpy(h.company, company.data(), sizeof h.company);
    fieldtext::copy(h.line_counter, "0001");
    fieldtext::copy(h.source_item, number.c_str());
    fieldtext::copy(h.source_ledger, x.source_ledger);
    fieldtext::copy(h.transaction_type, x.h_transaction_type);
    fieldtext::copy(h.transaction_code, x.h_transaction_code);
    fieldtext::copy(h.actual_ledger, x.source_ledger);
    fieldtext::copy(h.source_batch, number.c_str());
    fieldtext::copy(h.source_item_2, fieldtext::printed("%-10.10s", x.orig_journal).c_str());
    // Both totals are the first page's; they are not added up over the journal's records.
    h.base_debit = first.page.head.debit_total;
    h.base_credit = first.page.head.credit_total;
    fieldtext::copy(h.project_flag, project ? "Y" : "N");
    fieldtext::copy(h.date_1, first.page.head.journal_date);
    if (IsDa0370Installed()) fieldtext::copy(h.vat_register, x.vat_register);
    // With these switches off, users and dates stay empty here and NlDocWriteHeader stamps the
    // current user and today as creator and poster. A creator left blank by the journal is stamped
    // in the same way.
    if (IsDa0594Installed() || IsIeDa0582InUse()) {
        copy_user(h.authoriser, sizeof h.authoriser, h.authoriser_name, sizeof h.authoriser_name, x.authoriser);
        copy_user(h.creator, sizeof h.creator, h.creator_name, sizeof h.creator_name, x.creator);
        copy_user(h.modifier, sizeof h.modifier, h.modifier_name, sizeof h.modifier_name, x.modifier);
        copy_user(h.authorised_by, sizeof h.authorised_by, h.authorised_name, sizeof h.authorised_name,
                  x.authorised_by);
        copy_user(h.poster, sizeof h.poster, h.poster_name, sizeof h.poster_name, ch_getuser());
        fieldtext::copy(h.create_date, x.create_date);
        fieldtext::copy(h.modify_date, x.modify_date);
        fieldtext::copy(h.authorise_date, x.auth_date);
        fieldtext::copy(h.post_date, Getsysdate());
    }
    // "NL001" is padded to six characters and the journal to forty, which makes 46 before the
    // copy. The enquiry offers the text key F8 when this field is not blank.
    if (IsDa0583Installed()) fieldtext::copy(h.text_key, fieldtext::printed("%-6.6s%-40.40s", "NL001", journal).c_str());
    return h;
}

// The record's extension changed by change and written again; false when
// it cannot be.
template <class Change>
bool rewrite(Record &r, int slot, Change change)
{
    // The page is read again by its own key, but the extension written with it is the one held
    // since the listing. The change stays in r.ext even when the write fails.
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, r.page.head.journal_key);
    NlJournalPage current;
    if (!NljrnRead(&current, 1, slot, 'D', 1, key)) return false;
    change(r.ext);
    return NljrnRewriteX(&current, &r.ext, slot) != 0;
}

// The record names the document's first line.
bool mark(Record &r, const char *number, int slot)
{
    return rewrite(r, slot, [&](NljrnX &x) {
        // A company already named is kept. A blank one becomes the working company, the same
        // choice NlDocWriteHeader makes for the header, so record and header agree.
        if (fieldtext::blank(x.source_company)) fieldtext::copy(x.source_company, NlDocCurrentCompany());
        fieldtext::copy(x.h_document_number, number);
        fieldtext::copy(x.h_document_suffix, "0001");
    });
}

// A journal of ledger 806 names its document, filed under the working
// company.
void set_doc_block(NljrnX *x, const char *number, const char *journal_type, const char *type, const char *code)
{
    fieldtext::copy(x->journal_type, journal_type);
    // Unlike mark, this replaces whatever company the extension held.
    fieldtext::copy(x->source_company, NlDocCurrentCompany());
    fieldtext::copy(x->source_ledger, "806");
    fieldtext::copy(x->h_document_number, number);
    fieldtext::copy(x->h_document_suffix, "0001");
    fieldtext::copy(x->h_transaction_type, type);
    fieldtext::copy(x->h_transaction_code, code);
}

// The page's project codes ("prjx.m"); none when it has no row.
PrjxPage project_codes(const NlJournalPage &page)
{
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    char key[FILE_KEY_LEN + 1];
    const std::string number(page.head.journal_key, kNumberWidth);
    PrJournalExtKey(number.c_str(), NlJournalPageOfKey(page.head.journal_key), key);
    KeepStatus keep;
    // Zeroed again after a failed read, so the caller sees no project codes rather than a partly
    // filled row.
    if (!FileReadRow(TABLE_PRJX, 3, 'D', 1, key, 0, codes.row)) std::memset(&codes, 0, sizeof codes);
    return codes;
}

}  // namespace

extern "C" {

// Returns 0 when the journal has no readable record or the header cannot be filed. With update
// zero the header is filed and the records stay unmarked.
int NlDocCreateForJournal(const char *journal, int slot, int project, int update)
{
    std::vector<Record> records = journal_records(journal, slot);
    if (records.empty()) return 0;
    NldochRec header = journal_header(journal, records[0], project);
    char number[NL_DOC_NUMBER + 1];
    const int written = NlDocWriteHeader(&header, number);
    if (!written || !update) return written;
    // Marking stops at the first record that cannot be rewritten; by then the header and the
    // earlier marks have been written.
    for (Record &r : records)
        if (!mark(r, number, slot)) return 0;
    return 1;
}

void NlJrnSetDocBlock(NljrnX *x, const char *number, const char *journal_type, const char *type, const char *code)
{
    set_doc_block(x, number, journal_type, type, code);
    // This works on the caller's extension in memory and writes nothing. NlJrnSetDocLink uses the
    // same block but leaves orig_journal as it was.
    fieldtext::copy(x->orig_journal, "");
}

int NlJrnSetDocLink(int slot, const char *journal, const char *number, const char *journal_type, const char *type,
                    const char *code)
{
    // The list is complete before the first rewrite, so the keyed reads in rewrite do not fall
    // between the sequential reads on the same slot. A journal without records gives 1.
    for (Record &r : journal_records(journal, slot)) {
        const bool written = rewrite(r, slot, [&](NljrnX &x) {
            set_doc_block(&x, number, journal_type, type, code);
            fieldtext::copy(x.h_project_status, "");
        });
        if (!written) return 0;
    }
    return 1;
}

// Empties the number and suffix alone; company, ledger, type and code stay in the extension.
int NlJrnClearDocLink(int slot, const char *journal)
{
    for (Record &r : journal_records(journal, slot)) {
        const bool written = rewrite(r, slot, [](NljrnX &x) {
            fieldtext::copy(x.h_document_number, "");
            fieldtext::copy(x.h_document_suffix, "");
        });
        if (!written) return 0;
    }
    return 1;
}

void NlTranSetJrnDocLink(const NltranRec *tran, NltranX *link, const char *number, const char *type,
                         const char *code, const char *posting_type)
{
    NlDocLineKey(NlDocCurrentCompany(), number, "0001", link->link_key);
    fieldtext::copy(link->source_ledger, "806");
    fieldtext::copy(link->transaction_type, type);
    fieldtext::copy(link->transaction_code, code);
    fieldtext::pad(link->project_code, "");
    fieldtext::pad(link->expense_code, "");
    fieldtext::pad(link->pr_period, "");
    // Provisional project references: "T" and the sequence number's 2nd to 10th characters.
    std::string provisional = "T";
    // Takes exactly nine characters, so the sequence must hold at least ten. "0001234567" gives
    // "T001234567", which then goes into the current, previous and original references alike.
    provisional.append(tran->sequence + 1, 9);
    fieldtext::copy(link->pr_sequence_number, provisional.c_str());
    fieldtext::copy(link->prev_pr_sequence, provisional.c_str());
    fieldtext::copy(link->orig_pr_sequence, provisional.c_str());
    fieldtext::pad(link->pr_trans_status, "");
    fieldtext::pad(link->project_status, "");
    fieldtext::copy(link->posting_type, posting_type);
}

int NlJrnAuditLinkWrite(const char *audit_key, const char *journal_part, const char *number, const char *type,
                        const char *code)
{
    NljaudlkRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.key_text, audit_key);
    // The key's second part covers the journal type and the original
    // journal: "%-4.4s%-10.10s" of them.
    const std::string part = fieldtext::printed("%-14.14s", journal_part ? journal_part : "");
    // Characters 0 to 2 are the type, character 3 is skipped as the pad of the four-wide part, and
    // the journal starts at 4: "GEN J000000012" gives "GEN" and "J000000012". The padding to 14
    // keeps substr(4) in range for short or null input.
    fieldtext::copy(row.journal_type, fieldtext::trimmed(part.substr(0, 3).c_str()).c_str());
    fieldtext::copy(row.orig_journal, fieldtext::trimmed(part.substr(4).c_str()).c_str());
    fieldtext::copy(row.source_company, NlDocCurrentCompany());
    fieldtext::copy(row.source_ledger, "806");
    fieldtext::copy(row.h_document_number, number);
    fieldtext::copy(row.h_document_suffix, "0001");
    fieldtext::copy(row.h_transaction_type, type);
    fieldtext::copy(row.h_transaction_code, code);
    return FileWriteRow(TABLE_NLJAUDLK, 2, row) != 0;
}

int NlJournalHasProjectLines(const char *journal, int slot)
{
    if (!IsSysKeyYes("PR_INSTAL", "00")) return 0;
    // Under this switch a journal with an accrual counts as having no project lines, and its
    // records are not read.
    if (IsDa1218Installed() && PrAccrualExists(fieldtext::printed("%-10.10s", journal).c_str())) return 0;
    const NlJournalSlots range = NlJournalSlotRange();
    for (const Record &r : journal_records(journal, slot)) {
        const PrjxPage codes = project_codes(r.page);
        // Both ends of the slot range are included, and the first line kept settles the answer.
        for (int line = range.first; line <= range.last; ++line)
            if (NlprojKeepLine(&r.page, &r.ext, &codes, line)) return 1;
    }
    return 0;
}

}  // extern "C"
