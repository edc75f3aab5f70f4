// The lines of the journal posting's transfer files, the pop-up of an
// ending error, the status a letter had before its last change, the euro
// rates of a new item and the report of a VAT protocol error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "nlpostfile.h"
#include "postingrun.h"
#include "predicates.h"
#include "sljournal.h"

namespace {

// A letter number as a LIKE prefix: the pattern's own wildcards and the
// escape character stand for themselves.
std::string like_prefix(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

// The statement is bound to these buffers: the pattern is read when it executes and each fetch
// overwrites group and audit_key. The struct must therefore stay in place from the binds to the
// last fetch.
struct AuditQuery {
    DBStmt stmt = 0;
    char pattern[64] = "";
    int pattern_length = 0;
    char group[16] = "", audit_key[16] = "";
    int group_indicator = 0, key_indicator = 0;
};

}  // namespace

extern "C" {

// Fills the shared header record and lets NlFormatHeaderLine lay it out in out; a refusal by the
// formatter comes back as -1, so the caller must check before using the text.
int SlJournalHeaderLine(char *out, size_t size, const char *batch, const char *today, char kind, const char *group,
                        int link, const char *company)
{
    NlTransferHeader h{};
    h.batch_reference = batch;
    h.posting_date = today;
    h.batch_text = "S/L journal batch";
    h.summarise = 'N';
    // Only 'N' passes through; every other kind becomes a blank, so 'T' gives ' '.
    h.kind = kind == 'N' ? 'N' : ' ';
    h.error_journal = 'Y';
    h.early_period = ' ';
    h.group = group;
    h.linked = link;
    h.link_company = company;
    h.link_ledger = "814";
    h.without_link_group = !link;
    char field[32];
    return NlFormatHeaderLine(&h, out, size, field) == 0 ? 0 : -1;
}

int SlJournalDetailLine(char *out, size_t size, const SlJournalNlLine *l, const char *batch_date,
                        const char *nl_period, const char *currency_type, int per_item)
{
    char text[21];   // the message's first twenty bytes, cut between characters
    fieldtext::copy(text, fmsg("journal_post", 0));
    NlTransferDetail d{};
    d.code = l->account;
    d.reference = l->reference;
    d.date = batch_date;
    d.description = text;
    d.base = l->home_amount;
    d.direct = "N";
    d.ledger = "SJ";
    d.period = l->period;
    d.from_period = nl_period;
    d.transaction = l->second_amount;
    // A line without a date of its own takes the batch date, while the detail's date field above
    // is the batch date in either case.
    d.journal_date = fieldtext::blank(l->date) ? batch_date : l->date;
    // Field names differ between the two records: line_text fills currency here, and prepayment
    // fills vat_code below. Changing what either holds changes a differently named field of the
    // transfer line.
    d.currency = l->line_text;
    d.currency_type = currency_type;
    d.rate = l->rate;
    d.revalue_status = "O";
    d.rate_operator = l->rate_operator;
    d.vat_code = l->prepayment;
    d.long_form = per_item;
    d.analysis1 = l->analysis[0];
    d.analysis2 = l->analysis[1];
    d.analysis3 = l->analysis[2];
    char field[32];
    return NlFormatDetailLine(&d, out, size, field) == 0 ? 0 : -1;
}

int SlJournalLinkLine(char *out, size_t size, const SlJournalNlLine *l)
{
    static const char *const blank_references[5] = {"", "", "", "", ""};
    char field[32];
    return NlFormatLinkLine(out, size, l->document, l->line_counter, l->document_type, l->transaction_code,
                            blank_references, l->side, field) == 0
               ? 0
               : -1;
}

// Logs the message before showing it. Codes 1 to 3 pick the entry at code - 1, so 2 gives
// "control_account"; other codes do nothing. A new id needs the range check widened too.
void SlJournalEndPopup(int code)
{
    static const char *const ids[] = {"nlfile_not_available", "control_account", "journal_account"};
    if (code < 1 || code > 3) return;
    printlog(fmsg(ids[code - 1], 0));
    fpopmsg(ids[code - 1]);
}

// Reads the audit rows whose key begins with the item's letter number, highest posting group
// first, and takes the status from the second row, the one before the latest change. With fewer
// than two rows the answer is 'C'.
char SlLetterStatusBefore(const SlitemRec *item)
{
    // The letter number is a bound parameter, so whatever the reference
    // holds cannot change what the statement does.
    const char *table_name = IsDa0417Installed() ? "cm_letter_audit" : "sl_letter_audit";
    // Releases the table description on return; its name and column details are used below, so it
    // has to outlive the query's preparation and binds.
    const std::unique_ptr<TableDescription, void (*)(TableDescription *)> owned(db_describe(table_name, 0),
                                                                               db_undescribe);
    const TableDescription *desc = owned.get();
    if (!desc) aborterr(fmsg("bad_dbtable_name", table_name, "", 0));
    const ColumnDescription *group = db_findcol(desc, "posting_group");
    const ColumnDescription *key = db_findcol(desc, "audit_key");
    if (!group || !key) aborterr(fmsg("sql_bad_column", 0));
    AuditQuery q;
    AbortOnSqlError(DBAllocStmt(&q.stmt));
    // A table name cannot be a bound parameter, so it is printed into the text from the
    // description. The doubled backslash reaches the database as one, the same character
    // like_prefix puts before wildcards. The descending order is what makes row two the previous
    // state.
    const std::string sql = fieldtext::printed(
        "select posting_group, audit_key from %s where audit_key like ? escape '\\' order by posting_group desc",
        desc->name);
    if (DBPrepare(q.stmt, sql.c_str(), 0) != 0) aborterr(fmsg("sql_syntax_error", 0));
    // Characters 11-18 of the item key: the letter number after "CP".
    const std::string number =
        fieldtext::trimmed(std::string(item->item_ref, sizeof item->item_ref).substr(2, 8).c_str());
    // Eight characters, each escaped at worst, plus the closing wildcard make 17, well within the
    // pattern's 64 bytes.
    fieldtext::copy(q.pattern, like_prefix(number).c_str());
    RtColumnLayout group_layout = {group->name, group->type, group->width, 0, 1};
    RtColumnLayout key_layout = {key->name, key->type, key->width, 0, 1};
    if (DBBindParam(q.stmt, 1, 1, q.pattern, static_cast<int>(sizeof q.pattern)) != 0)
        aborterr(fmsg("sql_syntax_error", 0));
    if (DBBindCol(q.stmt, 1, DBI_BIND_RECORD, &group_layout, q.group, &q.group_indicator) != 0 ||
        DBBindCol(q.stmt, 2, DBI_BIND_RECORD, &key_layout, q.audit_key, &q.key_indicator) != 0)
        aborterr(fmsg("sql_bad_column", 0));
    if (DBExecute(q.stmt) != 0) aborterr(fmsg("sql_unknown", 0));
    int rows = 0;
    char status = 'C';
    while (DBFetchResults(q.stmt) == 0) {
        if (++rows == 2) {
            // The status is the key's eleventh character: "ABCDEFGHIJK" gives 'K'. A key of ten
            // characters or fewer gives a blank.
            status = std::strlen(q.audit_key) > 10 ? q.audit_key[10] : ' ';
            break;
        }
    }
    // The loop may stop at the second row with others unread, so the result set is released
    // explicitly.
    DBFreeResults(q.stmt);
    return rows >= 2 ? status : 'C';
}

// Derives the item's first rate from its own base and document amounts; the second rate and
// operator are always cleared.
void SlItemEmuRates(SlitemRec *item, SlitemX *ext, const char *base_currency)
{
    ext->exrate2 = 0;
    fieldtext::copy(ext->exop2, " ");
    const std::string currency = fieldtext::trimmed(item->currency, sizeof item->currency - 1);
    double rate = 0;
    const char *op = " ";
    // A blank currency is treated as the base currency, at one to one. If the currency is set but
    // either amount is zero, no ratio can be formed, and the rate stays 0 with a blank operator.
    if (currency.empty()) {
        rate = 1;
        op = "*";
    } else if (item->base_value != 0 && item->doc_value != 0) {
        const bool times = CurrPairOperator(base_currency ? base_currency : "", currency.c_str())[0] == '*';
        // The operator applied to the document value must give the base value. With base 200 and
        // document 100, '*' stores 2 (100 * 2) and '/' stores 0.5 (100 / 0.5).
        rate = times ? item->base_value / item->doc_value : item->doc_value / item->base_value;
        op = times ? "*" : "/";
    }
    // The rate is kept positive even if the two amounts differ in sign.
    ext->exrate1 = voskround(std::fabs(rate), 9);
    fieldtext::copy(ext->exop1, op);
}

// Prints the message for codes 1 to 3; any other code prints nothing and returns 1. A null account
// or reference prints as empty text.
int SlVatProtocolError(int code, int *errors, int *abort_flag, const char *account, const char *reference)
{
    const char *id = code == 1 ? "bad_vat_protocol" : code == 2 ? "invalid_vat_codes" : code == 3 ? "invalid_pending"
                                                                                             : nullptr;
    if (id)
        slrun::PrintLine("vat_protocol", "error_message",
                         fmsg(id, account ? account : "", reference ? reference : "", 0));
    // Only code 1 counts as an error, raises the abort flag and returns 0; codes 2 and 3 are
    // reported but still return 1. Either pointer may be null.
    if (code != 1) return 1;
    if (errors) ++*errors;
    if (abort_flag) *abort_flag = 1;
    return 0;
}

}  // extern "C"
