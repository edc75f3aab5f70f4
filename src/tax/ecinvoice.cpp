// EC supplies of posted sales invoices and their EC transactions.
//
// An invoice is recorded whole or not at all: its transactions, the EC rows
// made for its service lines and the done marks of its rows are written in
// one transaction. A transaction key already on file moves the line to the
// next sequence number; any other failed write takes the whole invoice back.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "ecinvoice.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "numbered.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"
#include "vatmove.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;

// Turns the lines of a sales invoice into EC transaction rows. EcRecordSlInvoice leads the way:
// invoice_rows collects the rows, EcSlInvoiceState decides whether the invoice is an EC supply and
// fills its head, record_lines passes each line through EcPrepareInvoiceLine and store_line, and
// mark_rows sets the done marks. A failure travels as 0, false or -1 with its cause in the shared
// error code, so nothing may disturb that code between a failing call and its test. The start date
// and the report-date choice are kept until forget_run.
constexpr int kScanSlot = 1;
constexpr int kUpdateSlot = 2;
// EctranKey1 prints the sequence in five places at the end of a full key, so a sixth digit would
// be cut off.
constexpr int kLastSequence = 99999;
constexpr int kRowKeyLen = 28;   // invoice key and row number

struct InvoiceRow {
    SlinvRec base;
    SlinvX x;
};

// Run-wide answers, computed at first use.
int g_tran_checked = -1;
int g_cont_checked = -1;
int g_start_day = 0;
int g_report_effective = -1;

void forget_run()
{
    g_tran_checked = g_cont_checked = -1;
    g_start_day = 0;
    g_report_effective = -1;
}
[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_run);

std::string invoice_key(const char *key)
{
    // Padding to a fixed length lets later code cut the key by position: EcStoreTransaction takes
    // 6, 8 and 10 characters from offsets 0, 6 and 14.
    char k[EC_INVOICE_KEY_LEN + 1];
    fieldtext::pad(k, key ? key : "", EC_INVOICE_KEY_LEN);
    return k;
}

bool same_invoice(const SlinvRec &row, const std::string &key)
{
    // The comparison starts at batch_no and runs for the whole key length, so it depends on the
    // key fields standing together in SlinvRec.
    return std::strncmp(row.batch_no, key.c_str(), EC_INVOICE_KEY_LEN) == 0;
}

char source_letter(const SlinvRec &row)
{
    // mark_row raises the letter to upper case, so it is lowered here to make done and open rows
    // of one source look alike. The cast keeps tolower within its allowed range for characters
    // above 127.
    return (char)std::tolower((unsigned char)row.source[0]);
}

// Service invoices of the recurring-billing and service-billing sources are
// EC supplies by the customer's EC row when their switch is on.
bool service_source(const SlinvRec &row)
{
    const char s = source_letter(row);
    return (s == 'r' && IsEcRbServices()) || (s == 'b' && IsEcSbServices());
}

int report_day(const SlinvRec &row)
{
    return datchk(IsEcReportDateEffective() ? row.eff_date : row.invoice_date);
}

// Every row of the invoice in key order, read through the scan slot.
std::vector<InvoiceRow> invoice_rows(const std::string &key)
{
    std::vector<InvoiceRow> rows;
    char k[FILE_KEY_LEN + 1];
    copy(k, key.c_str());
    InvoiceRow r;
    auto read = [&](char mode) {
        // Both parts are cleared before each read, so a short or failed read cannot show values of
        // the row before.
        std::memset(&r, 0, sizeof r);
        EcSelectInvoiceExtensions();
        return FileReadX(TABLE_SLINV, kScanSlot, -1, mode, 1, k, 0, &r.base, &r.x, 0, sizeof r.base, sizeof r.x) == 1;
    };
    bool found = read('D');
    // A key short of a whole row key leaves the position before the first row.
    if (!found && *Geterrcode() == MISSING) found = read('N');
    // Rows come in key order, so the first one with another key ends the invoice. A failed read
    // ends the loop in the same way.
    for (; found && same_invoice(r.base, key); found = read('N')) rows.push_back(r);
    return rows;
}

std::string text_of(const char *bytes, size_t width)
{
    // A field may fill its whole width without a terminator; strnlen stops at the width instead of
    // running on into the next field.
    return std::string(bytes, strnlen(bytes, width));
}

const char *line_code(const SlinvRec &row, int line) { return numbered::text(row, &SlinvRec::nl_code_0, line); }

char line_type(const SlinvRec &row, int line) { return numbered::text(row, &SlinvRec::goods_vat_0, line)[0]; }

const char *line_vat_code(const SlinvRec &row, int line) { return numbered::text(row, &SlinvRec::vat_code_0, line); }

bool state_is(const char *state, const char *wanted)
{
    // Both sides are trimmed first, so a state padded with spaces equals the same state without
    // them.
    return fieldtext::trimmed(state, 3) == fieldtext::trimmed(wanted, 3);
}

// The transaction of one line under the next sequence number not on file.
// The number of the last one written is kept in sequence.
bool store_line(const std::string &key, const InvoiceRow &row, const EcHeadExtRec &head, const EcLineExtRec &line,
                int index, int &sequence)
{
    // With numbers 1 and 2 on file, the first line tries both, is stored as 3, and the next line
    // starts at 4, because sequence is shared by the whole invoice.
    while (sequence < kLastSequence) {
        ++sequence;
        if (EcStoreTransaction(key.c_str(), &row.base, &row.x, &head, &line, sequence, index)) return true;
        if (*Geterrcode() != DUPLICATE) return false;
    }
    // When the numbers run out the error code still says DUPLICATE; ERROR marks this as a failure
    // that another number cannot cure.
    Seterrcode(ERROR);
    return false;
}

// Answers -1 when a write failed, 1 when at least one transaction was stored and 0 when no line
// qualified. After -1 the earlier lines are already written, and taking them back is left to the
// caller's transaction.
int record_lines(const std::string &key, const std::vector<InvoiceRow> &rows, const EcHeadExtRec &head)
{
    int sequence = 0, result = 0;
    for (const InvoiceRow &row : rows) {
        for (int i = 0; i < EC_INVOICE_LINES; ++i) {
            // These lines are passed over before EcPrepareInvoiceLine is called, since that call
            // may write an EC row.
            if (blank(line_code(row.base, i), sizeof row.base.nl_code_0) || line_type(row.base, i) != 'G') continue;
            EcLineExtRec line;
            if (EcPrepareInvoiceLine(&line, &row.base, &row.base, i) != -1) continue;
            if (*Geterrcode() < 0) return -1;   // a service line's EC row was not written
            if (!store_line(key, row, head, line, i, sequence)) return -1;
            result = 1;
        }
    }
    return result;
}

// Makes sure a table of the EC directory exists, once per run.
void ensure_table(int &checked, const char *dicttable, const char *descriptor, int reclen, int key1, int key2_at,
                  int key2)
{
    // Without IsEcCentral the flag stays -1, so a later call in the same run can still do the
    // check.
    if (checked != -1 || !IsEcCentral()) return;
    checked = 1;
    if (!ValidateTableName(dicttable, "S", 0, 0)) aborterr(fmsg("table_missing", dicttable, 0));
    char dir[64];
    std::snprintf(dir, sizeof dir, "%s", fieldtext::stripped(GetSysKey("ECFILESDD", "11")).c_str());
    const std::string path = evalpath(dir, descriptor);
    int handle = -1;
    // The open is only a test that the table exists, and the handle is closed at once. A failed
    // open leads to creation.
    AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 0, 0);
    if (handle >= 0) {
        dbi_close(handle, 0);
        return;
    }
    // A key2 of 0 chooses the form with one key. EctranCreate passes 44, 45 and 65: a first key of
    // 44 characters, then a second one of 65 at offset 45, behind the terminator of the first.
    const int made = key2 ? dbi_gencreate(path.c_str(), dicttable, 0, reclen, 0, 1, 0, key1, key2_at, key2, 0, 0)
                          : dbi_gencreate(path.c_str(), dicttable, 0, reclen, 0, 1, 0, key1, 0, 0);
    if (made < 0) aborterr(fmsg("table_create_failed", path.c_str(), dicttable, 0));
}

// Serves EccontWriteDefault for a new row and EccontGet when no row can be had, so both give the
// same default. A name not listed gives empty text.
const char *control_default(const char *name)
{
    const std::string n = fieldtext::trimmed(name);
    if (n == "SUPPLIED_SERVICES_START") return "01/01/10";
    if (n == "REPORT_DATE") return "INVOICE";
    return "";
}

bool read_control(const char *name, EccontRec *row)
{
    char key[FILE_KEY_LEN + 1];
    EccontRecKey1(key, name);
    KeepStatus keep;
    return FileRead(TABLE_ECCONT, kScanSlot, 'D', 1, key, 0, row, 0) == 1;
}

// Upper-cases the source letter of one row, read for update by its key.
bool mark_row(const SlinvRec &scanned)
{
    char key[FILE_KEY_LEN + 1];
    // The row key runs on beyond batch_no, so it is copied as 28 plain bytes and given its
    // terminator by hand.
    std::memcpy(key, scanned.batch_no, kRowKeyLen);
    key[kRowKeyLen] = '\0';
    SlinvRec row;
    if (!FileReadForUpdate(TABLE_SLINV, kUpdateSlot, key, &row, nullptr, LOCK_WAIT_BOUNDED, 0)) {
        // Notes the held row for VatWaitForHeld, which EcRecordSlInvoice uses as its wait step.
        if (*Geterrcode() == LOCKED) VatNoteHeld(TABLE_SLINV, key);
        return false;
    }
    // Upper case is the done mark: 'r' becomes 'R' and a blank source becomes 'S'. Marking a row
    // twice changes nothing more.
    row.source[0] = blank(row.source, 1) ? 'S' : (char)std::toupper((unsigned char)row.source[0]);
    return FileRewrite(TABLE_SLINV, kUpdateSlot, &row) == 1;
}

bool mark_rows(const std::vector<InvoiceRow> &rows)
{
    for (const InvoiceRow &r : rows)
        if (!mark_row(r.base)) return false;
    return true;
}

} // namespace

extern "C" {

void EcSelectInvoiceExtensions(void)
{
    SelectExtensions(TABLE_SLINV, 219);
    SelectExtensions(TABLE_SLINV, 540);
    SelectExtensions(TABLE_SLINV, 894);
}

int EcRecordSlInvoice(const char *key)
{
    if (!IsEcCentral()) return 0;
    const std::string k = invoice_key(key);
    int result = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            // The body can run again after a wait, so the result of an attempt that was taken back
            // must not survive into the next one.
            result = 0;
            const std::vector<InvoiceRow> rows = invoice_rows(k);
            // An invoice without rows counts as done: nothing is written and the answer is 0.
            if (rows.empty()) return true;
            EcHeadExtRec head;
            if (EcSlInvoiceState(k.c_str(), &rows[0].base, &head) == -1) {
                result = record_lines(k, rows, head);
                if (result < 0) return false;
            }
            // The rows are marked even when the invoice is no EC supply or gave no transaction, so
            // the mark means examined rather than recorded.
            return mark_rows(rows);
        },
        [] { return VatWaitForHeld() != 0; });
    if (!kept) {
        // The answer 0 also stands for nothing to record, so a failure has to show in the error
        // code. A status that is not negative is replaced by ERROR.
        const int status = *Geterrcode();
        Seterrcode(status < 0 ? status : ERROR);
        return 0;
    }
    return result > 0 ? 1 : 0;
}

// Answers -1 for an EC supply and 0 otherwise. An invoice qualifies by its own EC head row, or by
// a service source whose customer has an EC row and whose report day is not before the start date.
// In the second case the head is built in memory and not written. The state tests below apply to
// both.
int EcSlInvoiceState(const char *key, const SlinvRec *row, EcHeadExtRec *head)
{
    const std::string k = invoice_key(key);
    bool ec = EcReadHeadExt(k.c_str(), head, EC_SL_INV_HEADER, -1, 0) == -1;
    if (!ec && service_source(*row)) {
        EcPartyExtRec party;
        // The account is the eight characters at offset 6 of the padded key, the same piece that
        // EcStoreTransaction uses as its second part.
        const std::string account = fieldtext::trimmed(k.c_str() + 6, 8);
        if (EcReadPartyExt(account.c_str(), &party, 0, "") == -1 && report_day(*row) >= EcServicesStartDate()) {
            ec = true;
            std::memset(head, 0, sizeof *head);
            copy(head->doc_key, k.c_str());
            copy(head->ec_our_vat_state, fieldtext::stripped(GetSysKey("ECSTATE", "00")).c_str(), 3);
            copy(head->ec_client_vat_state, party.ec_vatreg_state);
            copy(head->ec_client_regno, party.ec_vatreg);
        }
    }
    if (!ec) return 0;
    // A head on file may lack our state. It is filled in before the comparison below, which would
    // otherwise turn the invoice down.
    if (blank(head->ec_our_vat_state)) copy(head->ec_our_vat_state, EcOurState());
    const char *client = head->ec_client_vat_state;
    // Our state on the head must be the current one, and the customer's must be given and differ
    // from it, since a supply within one state is no EC supply.
    if (!state_is(head->ec_our_vat_state, EcOurState()) || blank(client) || state_is(client, EcOurState()))
        return 0;
    // With the option the state file decides; without it, any state other than EcNonEcState
    // counts.
    if (IsDa0370Installed()) return EcCheckStateFileState(client, 0, 1) ? -1 : 0;
    return state_is(client, EcNonEcState()) ? 0 : -1;
}

int EcRecordInvoiceLines(const char *key, const SlinvRec *row, const SlinvX *x, const EcHeadExtRec *head)
{
    const std::string k = invoice_key(key);
    // The caller's row takes the place of the first row on file, so values not yet written are
    // used, and it must be the invoice's first row. Neither done marks nor a transaction of its
    // own are made here, and the answer of record_lines goes straight back.
    std::vector<InvoiceRow> rows = invoice_rows(k);
    InvoiceRow first;
    first.base = *row;
    first.x = *x;
    if (rows.empty()) rows.push_back(first);
    else rows[0] = first;
    return record_lines(k, rows, *head);
}

// Answers -1 when the line is to be recorded and 0 when not. A -1 can also come with a failed
// write of a newly built EC row, so the caller must test the error code too, as record_lines does.
int EcPrepareInvoiceLine(EcLineExtRec *buffer, const SlinvRec *row, const SlinvRec *dated, int line)
{
    std::memset(buffer, 0, sizeof *buffer);
    char key[FILE_KEY_LEN + 1];
    // The row key is padded to 28 characters and the line number added as the 29th, so the line
    // must stay below 10.
    std::snprintf(key, sizeof key, "%-28.28s%1d", text_of(row->batch_no, kRowKeyLen).c_str(), line);
    const bool found = EcReadLineExt(key, buffer, EC_SL_INV_LINE, -1, 0) == -1;
    bool recorded, built = false;
    if (found) {
        recorded = buffer->ec_stat_ind[0] != 'N' && buffer->ec_stat_ind[0] != 'S';
    } else if (!service_source(*row)) {
        // A line of source 'r' or 'b' arriving here has its switch off and is not recorded. Other
        // sources are recorded with the cleared buffer, even though they have no EC row.
        const char s = source_letter(*row);
        recorded = s != 'r' && s != 'b';
    } else {
        // built remembers that the EC row is new. Its write waits until after the date test, so a
        // line before the start date leaves no row behind.
        recorded = built = IsEcServiceVatCode(line_vat_code(*row, line)) == -1;
        if (built) {
            copy(buffer->line_key, key);
            copy(buffer->ec_stat_ind, "Y");
            copy(buffer->ec_process_ind, "3");
        }
    }
    if (recorded && buffer->ec_process_ind[0] == '3' && report_day(*dated) < EcServicesStartDate()) recorded = false;
    // Without a write the error code is reset, because record_lines reads it next and could take
    // the status of an earlier lookup for a failed write.
    if (recorded && built) EcWriteLineExt(buffer, 'W', EC_SL_INV_LINE, -1, 0);
    else Seterrcode(NOERROR);
    return recorded ? -1 : 0;
}

int EcStoreTransaction(const char *key, const SlinvRec *row, const SlinvX *x, const EcHeadExtRec *head,
                       const EcLineExtRec *line_row, int sequence, int line)
{
    EctranCreate();
    char company[9] = "";
    // The key has eight places for the company. A name that does not fit is refused with ERROR
    // rather than DUPLICATE, so store_line stops instead of trying more numbers.
    if (!VatWorkingCompany(company)) {
        fpopmsg("column_value_too_long", "company", Get_wdname(), "8");
        Seterrcode(ERROR);
        return 0;
    }
    const std::string k = invoice_key(key);
    const std::string part1 = k.substr(0, 6), part2 = k.substr(6, 8), part3 = k.substr(14, 10);
    EctranRec t;
    std::memset(&t, 0, sizeof t);
    EctranKey1(t.key1, row->year, row->period, company, "S", part1.c_str(), part2.c_str(), part3.c_str(), sequence);
    // The second key holds no sequence, so lines of one invoice with the same process indicator
    // share it.
    EctranKey2(t.key2, "", "", "", head->ec_client_vat_state, head->ec_client_regno, line_row->ec_process_ind,
               part1.c_str(), part2.c_str(), part3.c_str());
    copy(t.our_vat_state, head->ec_our_vat_state);
    copy(t.company, company);
    copy(t.ledger, "sl");
    EcTransactionSource(row, t.source);
    copy(t.eff_date, row->eff_date);
    copy(t.invoice_date, row->invoice_date);
    copy(t.client_ssd_state, head->ec_client_ssd_state);
    copy(t.reference, text_of(row->reference, sizeof row->reference).c_str());
    copy(t.charge_key, text_of(x->chargekey, sizeof x->chargekey).c_str());
    copy(t.line_code, text_of(line_code(*row, line), sizeof row->nl_code_0).c_str());
    copy(t.vat_code, text_of(line_vat_code(*row, line), sizeof row->vat_code_0).c_str());
    // Takes the leading bytes of the extension record as text, up to the first zero byte, so the
    // result depends on which fields SlinvX begins with.
    copy(t.register_text, text_of(reinterpret_cast<const char *>(x), sizeof t.register_text - 1).c_str());
    copy(t.stat_ind, line_row->ec_stat_ind);
    // '3' marks a service, the same value EcPrepareInvoiceLine gives the rows it builds.
    copy(t.goods_or_service, line_row->ec_process_ind[0] == '3' ? "S" : "G");
    if (blank(row->currency)) fieldtext::pad(t.currency, BaseCurrency());
    else copy(t.currency, row->currency);
    t.value = numbered::number(*row, &SlinvRec::value_0, line);
    t.foreign_value = numbered::number(*row, &SlinvRec::foreign_value_0, line);
    // With the option both rates and operators come from the extension part. Otherwise the base
    // row's single rate is used with "/", and the second pair stays cleared.
    if (IsDa0659Installed()) {
        t.exchange_rate = x->exrate1;
        t.exchange_rate_2 = x->exrate2;
        copy(t.rate_operator, text_of(x->exop1, 1).c_str());
        copy(t.rate_operator_2, text_of(x->exop2, 1).c_str());
    } else {
        t.exchange_rate = row->exchange_rate;
        copy(t.rate_operator, "/");
    }
    // The error code of the write is left standing, since store_line uses it to tell a duplicate
    // key from a real failure.
    return FileWrite(TABLE_ECTRAN, kUpdateSlot, &t, 0) == 1 ? 1 : 0;
}

void EcTransactionSource(const SlinvRec *row, char *out)
{
    const char *code;
    // Letters not listed, including the 'S' that mark_row gives a blank source, count as "sl". The
    // output needs three bytes.
    switch (source_letter(*row)) {
    case 'r': code = "rb"; break;
    case 'b': code = "sb"; break;
    case 'o': code = "op"; break;
    case 't': code = "at"; break;
    default: code = "sl"; break;
    }
    std::snprintf(out, 3, "%s", code);
}

int IsEcServiceVatCode(const char *vat_code)
{
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, vat_code);
    CevatRec code;
    KeepStatus keep;
    // A code that cannot be read counts as no service code, so a line depending on it is not
    // recorded.
    if (FileRead(TABLE_CEVAT, kScanSlot, 'D', 1, key, 0, &code, 0) != 1) return 0;
    return code.service_flag[0] == 'Y' ? -1 : 0;
}

void EcMarkInvoiceDone(const char *key)
{
    mark_rows(invoice_rows(invoice_key(key)));
}

void EctranCreate(void)
{
    ensure_table(g_tran_checked, "ec_transactions", "ectran.m", (int)sizeof(EctranRec), 44, 45, 65);
}

void EccontCreate(void)
{
    ensure_table(g_cont_checked, "ec_control", "eccont.m", (int)sizeof(EccontRec), 30, 0, 0);
}

void EctranKey1(char *key, const char *first, const char *second, const char *company, const char *ledger,
                const char *part1, const char *part2, const char *part3, int sequence)
{
    // The widths 4, 2, 8, 1, 6, 8, 10 and 5 add up to 44, and the terminator makes 45. Each text
    // part is padded or cut to its width, which keeps the later parts at fixed positions.
    std::snprintf(key, 45, "%-4.4s%-2.2s%-8.8s%-1.1s%-6.6s%-8.8s%-10.10s%05d", first, second, company, ledger, part1,
                  part2, part3, sequence);
}

void EctranKey2(char *key, const char *blank4, const char *blank1, const char *blank2, const char *vat_state,
                const char *vat_regno, const char *process_ind, const char *part1, const char *part2,
                const char *part3)
{
    // The widths 4, 1, 2, 3, 30, 1, 6, 8 and 10 add up to 65, and the terminator makes 66.
    std::snprintf(key, 66, "%-4.4s%-1.1s%-2.2s%-3.3s%-30.30s%-1.1s%-6.6s%-8.8s%-10.10s", blank4, blank1, blank2,
                  vat_state, vat_regno, process_ind, part1, part2, part3);
}

int EccontGet(const char *name, char *value)
{
    // The table must exist before the read and the possible write of a default row. The answer is
    // 1 even when the default had to stand in, and value needs as many bytes as the row's value
    // field.
    EccontCreate();
    EccontRec row;
    std::memset(&row, 0, sizeof row);
    // A default row that cannot be written is not asked for again: its
    // default is the answer.
    if (!read_control(name, &row) && (!EccontWriteDefault(name) || !read_control(name, &row)))
        copy(row.value, control_default(name));
    copy(value, sizeof row.value, fieldtext::trimmed(row.value).c_str());
    return 1;
}

int EccontWriteDefault(const char *name)
{
    EccontRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::pad(row.name, name);
    copy(row.value, control_default(name));
    return FileWrite(TABLE_ECCONT, kUpdateSlot, &row, 0) == 1 ? 1 : 0;
}

int EcServicesStartDate(void)
{
    // 0 means not worked out yet, so a date for which datchk gives 0 is worked out again at each
    // call.
    if (g_start_day) return g_start_day;
    std::string date;
    // The switch chooses where the date comes from, the control table or the system key; 01/01/10
    // is the default either way.
    if (IsFixedOffSwitch()) {
        char value[51];
        EccontGet("SUPPLIED_SERVICES_START", value);
        date = value;
    } else {
        date = fieldtext::stripped(GetSysKey("ECSERVST", "00"));
        if (date.empty()) date = "01/01/10";
    }
    g_start_day = datchk(date.c_str());
    return g_start_day;
}

int IsEcReportDateEffective(void)
{
    // With the switch off the invoice date is used and nothing is cached, so the control row is
    // first read when the switch is on.
    if (!IsFixedOffSwitch()) return 0;
    if (g_report_effective == -1) {
        char value[51];
        EccontGet("REPORT_DATE", value);
        // The match is exact; the default "INVOICE" and any other text give 0.
        g_report_effective = std::strcmp(value, "EFFECTIVE") == 0 ? 1 : 0;
    }
    return g_report_effective;
}

}
