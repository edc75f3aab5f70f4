// The printing of a run's sales letters from its spool work file, job by job
// on the job's print form, and the operator's choice for a charge invoice.
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "amountwords.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "korprint.h"
#include "addresses.h"
#include "legalpap.h"
#include "filex.h"
#include "letterio.h"
#include "letteritems.h"
#include "letterprint.h"
#include "lettertables.h"
#include "oprecs.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// The end of a message's or a log line's text arguments.
constexpr const char *kEnd = nullptr;

const char *const kLetterReportDef = "1002eeea-b9fe-42b4-af46-1b50a55e631c";

std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

std::string spool_path(char type, const char *name)
{
    const char *dir = type == 'R' ? "RBFILESDD" : type == 'B' ? "SBFILESDD" : "OPFILESDD";
    return buildpath(dir, name ? name : "");
}

// The page header of the letters prints once a run, before the first one.
bool g_header_printed = false;
void forget_header() { g_header_printed = false; }
const int registered = RegisterRunState(forget_header);

// Texts that the numbered print fields read when the block prints.
struct PrintFields {
    std::deque<std::string> values;
    int count = 0;
    void add(const char *name, const std::string &value, int row = 0)
    {
        values.push_back(value);
        usefield(++count, name, row, values.back().c_str(), "");
    }
};

// The amount in words in two lines of up to 100 characters, cut between
// words.
void words_lines(double amount, std::string &line1, std::string &line2)
{
    char words[AMOUNT_WORDS_MAX + 1] = "";
    LetterAmountInWords(amount, words);
    std::string all = fieldtext::trimmed(words);
    line1 = all;
    line2.clear();
    if (all.size() <= 100) return;
    size_t cut = all.rfind(' ', 100);
    if (cut == std::string::npos) cut = 100;
    line1 = all.substr(0, cut);
    line2 = fieldtext::trimmed(all.substr(cut).c_str());
}

constexpr int kFormattedAddressFields = 13;

// The order and legal-paper records of an invoice letter's fiscal fields.
struct LegalPaperFields {
    OpheadRec order{};
    OpheadX order_ext{};
    OpheadlRec header{};
    SlcustlRec customer{};
    CeopcodRec operation{};
};

// The legal-paper records of the letter's order, its customer and the
// operation the order's transit and use codes name; a record missing stays
// empty.
void read_legal_paper(const LetterRec &letter, LegalPaperFields &lp)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, text(letter.reference).c_str());
    if (!LpReadRec(1, 0, key, 0, &lp.header, LP_OP_HEADER)) lp.header = OpheadlRec{};
    fieldtext::copy(key, text(letter.customer_inv, 8).c_str());
    if (!LpReadRec(1, 0, key, 0, &lp.customer, LP_CUSTOMER)) lp.customer = SlcustlRec{};
    fieldtext::copy(key, fieldtext::printed("%-1.1s%-2.2s", lp.header.transit_code, lp.header.use_code).c_str());
    if (!LpReadRec(1, 0, key, 0, &lp.operation, LP_OPERATION_CODE)) lp.operation = CeopcodRec{};
}

void add_legal_paper_fields(PrintFields &f, const LetterRec &letter, const SlcustRec &customer,
                            const SlcustX &cust_ext, const LegalPaperFields &lp)
{
    const bool details = IsDa0417Installed() != 0;
    f.add("no_in_series_lp", text(letter.no_in_series));
    f.add("cust_pay_meth_lp", details ? text(cust_ext.payment_category) : text(customer.pay_method));
    f.add("ord_pay_meth_lp", details ? text(lp.order_ext.payment_category) : text(lp.order.pay_method));
    f.add("transit_code_lp", text(lp.header.transit_code));
    f.add("use_code_lp", text(lp.header.use_code));
    f.add("mode_of_tran_lp", text(lp.header.transport_mode));
    f.add("del_state_lp", text(lp.header.del_state));
    f.add("fed_gov_id_lp", text(lp.customer.fed_gov_id));
    f.add("state_gov_id_lp", text(lp.customer.state_gov_id));
    f.add("nature_of_op_lp", text(lp.operation.nature));
    f.add("desc_of_op_lp", text(lp.operation.description));
}

// Opens the job's form and its continuation form on the channel; the page
// header once a run.
std::string open_letter_form(const char *job, int channel, const std::string &company)
{
    const std::string form = LetterFormOfJob(job);
    useprint(form.c_str(), channel);
    useprint((form + "_cont").c_str(), channel);
    prt_useform(form.c_str());
    if (!g_header_printed) {
        printhdx("header_details", "company_name", company.c_str(), kEnd);
        g_header_printed = true;
    }
    return form;
}

void close_letter_form(const std::string &form)
{
    endprint((form + "_cont").c_str());
    endprint(form.c_str());
}

// The spool work file opened for the run: a file another process holds is
// waited for, asking the operator at a terminal, bounded when unattended.
int open_spool_file(char type, const char *name)
{
    int waits = 0;
    for (;;) {
        const int handle = LetterSpoolOpen(type, name, DBI_MODE_EXCLUSIVE);
        if (handle != FLOCKED) return handle;
        if (FileLockUnattended()) {
            if (waits == 0) printlog(fmsg("papfile_locked", name, kEnd), kEnd);
            if (++waits > FileLockWaitLimit()) return FLOCKED;
            FileLockPause(1);
        } else {
            fpopmsg("papfile_locked", name, kEnd);
        }
    }
}

} // namespace

extern "C" {

int LetterSpoolCreate(char type, const char *name)
{
    const int status = dbi_gencreate(spool_path(type, name).c_str(), "letter_spool_work", 0,
                                     sizeof(LetterSpoolRec), 0, 0, 0, LSPOOLWK_KEY1_LEN, 0, 0);
    Seterrcode(status);
    return status;
}

int LetterSpoolOpen(char type, const char *name, int mode)
{
    return dbi_genopen(spool_path(type, name).c_str(), "letter_spool_work", mode, 0, 1);
}

int LetterSpoolDrop(char type, const char *name)
{
    return dbi_drop(spool_path(type, name).c_str(), 0, 0);
}

int LetterSpoolWrite(int handle, const LetterSpoolRec *row, char mode)
{
    char key[FILE_KEY_LEN + 1];
    LetterSpoolRecKey1(key, std::string(row->job_code, sizeof row->job_code).c_str(),
                       std::string(row->letter_no, sizeof row->letter_no).c_str());
    switch (mode) {
    case '1': return AWriteRow(handle, *row, 0) >= 0 ? 1 : 0;
    case '2': {
        LetterSpoolRec stored{};
        if (AReadRow(handle, DBI_READ_D, key, 1, 1, stored) < 0) return 0;
        if (std::memcmp(&stored, row, sizeof stored) == 0) {
            dbi_unlock(handle, 0);
            return 1;
        }
        return ARewriteRow(handle, *row, 0) >= 0 ? 1 : 0;
    }
    case '3': {
        LetterSpoolRec stored{};
        if (AReadRow(handle, DBI_READ_D, key, 1, 1, stored) < 0) return 0;
        return AErase(handle) >= 0 ? 1 : 0;
    }
    default: Seterrcode(ERROR); return 0;
    }
}

int LetterSpoolReadNext(int handle, const char *job, LetterSpoolRec *row)
{
    char key[FILE_KEY_LEN + 1];
    LetterSpoolRecKey1(key, std::string(row->job_code, strnlen(row->job_code, sizeof row->job_code)).c_str(),
                       std::string(row->letter_no, strnlen(row->letter_no, sizeof row->letter_no)).c_str());
    if (fieldtext::blank(row->job_code, sizeof row->job_code)) {
        LetterSpoolRecKey1(key, job, "");
        LetterSpoolRec scratch{};
        AReadRow(handle, DBI_READ_D, key, 1, 0, scratch);
        LetterSpoolRecKey1(key, job, "");
    }
    if (AReadRow(handle, DBI_READ_N, key, 1, 0, *row) < 0) return 0;
    return fieldtext::same_padded(row->job_code, job, sizeof row->job_code) ? 1 : 0;
}

const char *LetterFormOfJob(const char *job)
{
    const std::string j = text(job);
    if (j == "00") return "print_letter0";
    if (j == "13") return "print_letter2";
    if (j == "14") return "print_letter3";
    return "print_letter1";
}

int PrintLetter(const char *job, char type, const LetterSpoolRec *spool, int channel, int letters_open)
{
    (void)registered;
    const std::string city = text(GetSysKeyText("CMLCSRCLOC"));
    std::string company[5];
    for (int i = 0; i < 5; ++i) company[i] = text(GetSysKeyText(fieldtext::printed("COMPADDR%d", i + 1).c_str()));

    LetterRec letter{};
    CmlettsX ext{};
    {
        // A caller that keeps the letters file open keeps it open after.
        (void)letters_open;
        const LetterHandleOpen open(LetterFileHandle, DBI_MODE_ENQUIRY);
        char key[FILE_KEY_LEN + 1];
        LetterRecKey1(key, std::string(spool->letter_no, strnlen(spool->letter_no, sizeof spool->letter_no)).c_str());
        if (!FindLetter(key, 1, 0, &letter, &ext)) return 0;
    }
    LegalPaperFields legal;
    if (type == 'I') {
        // An invoice letter's order header must be on file.
        char key[FILE_KEY_LEN + 1];
        OpheadRecKey1(key, text(letter.reference).c_str());
        SelectExtensions(TABLE_OPHEAD, -1);
        if (FileReadX(TABLE_OPHEAD, 1, -1, 'D', 1, key, 0, &legal.order, &legal.order_ext, 0, sizeof legal.order,
                      sizeof legal.order_ext) == 0 ||
            *Geterrcode() < 0)
            return 0;
        if (LegalPaperMode() != 0) read_legal_paper(letter, legal);
    }

    // A customer that cannot be read leaves its fields empty.
    SlcustRec customer{};
    SlcustX cust_ext{};
    {
        const LetterHandleOpen open(LetterCustomerHandle, DBI_MODE_ENQUIRY);
        KeepStatus keep;
        const std::string code = text(letter.customer_inv, 8);
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, code.c_str());
        if (!ReadLetterCustomer(key, 1, 0, &customer, &cust_ext)) {
            customer = SlcustRec{};
            cust_ext = SlcustX{};
        }
    }
    const std::string cust_currency = text(customer.currency, sizeof customer.currency);
    const int decimals = CurrDecimals(cust_currency.empty() ? BaseCurrency() : cust_currency.c_str());
    const std::string value = fieldtext::printed("%20.*f", decimals, letter.letter_value);
    std::string line1, line2;
    words_lines(letter.letter_value, line1, line2);

    const std::string form = open_letter_form(job, channel, company[0]);
    char customer_part[9], invoice_part[11];
    SplitLedgerItemKey(letter.customer_inv, customer_part, invoice_part);
    const std::string invoice_no = invoice_part;
    PrintFields f;
    f.add("letter_no", text(letter.letter_no));
    f.add("city", city);
    f.add("letter_value", value);
    f.add("invoice_date", text(letter.invoice_date));
    f.add("due_date", text(letter.due_date));
    f.add("sender_bank", "");
    f.add("line1", line1);
    f.add("line2", line2);
    f.add("cust_code", text(customer.account));
    if (IsDa0659Installed()) {
        std::string currcode = cust_currency;
        if (currcode.empty() && (cust_ext.print_base_curr[0] == 'Y' || cust_ext.print_base_curr[0] == 'y'))
            currcode = text(GetSysKeyText("BASECURR"));
        f.add("currcode", currcode);
        f.add("alt_currcode", text(cust_ext.alt_currcode));
    }
    f.add("cust_bank_name", text(letter.cust_bank_name));
    f.add("cust_bank_add1", text(letter.cust_bank_add1));
    f.add("cust_bank_add2", text(letter.cust_bank_add2));
    f.add("cust_bank_code", IsDa0417Installed() ? text(ext.bankcode) : text(letter.cust_bank_code));
    f.add("cust_branch_code", text(letter.cust_branch_code));
    f.add("account_no", text(letter.account_no));
    f.add("control_digit", text(letter.control_digit));
    f.add("invoice_no", invoice_no);
    f.add("cust_name", text(customer.name));
    f.add("cust_add1", text(customer.address_1));
    f.add("cust_add2", text(customer.address_2));
    f.add("company_name", company[0]);
    f.add("company_add1", company[1]);
    f.add("company_add2", company[2]);
    f.add("pp", "P.P.");
    f.add("company_add3", company[3]);
    f.add("company_add4", company[4]);
    f.add("cust_add3", text(customer.address_3));
    f.add("cust_add4", text(customer.address_4));
    f.add("cust_add5", text(customer.address_5));
    f.add("town_city", text(customer.town_city));
    f.add("county", text(customer.county));
    f.add("state_region", text(customer.state_region));
    f.add("country", text(customer.country));
    f.add("raise_date", text(letter.raise_date));
    f.add("reference", text(letter.reference));
    f.add("invoice_number", invoice_no);
    char state[LETTER_STATE_TEXT_SIZE] = "";
    LetterStateText(state, &letter);
    f.add("status", text(state));
    if (spool->pay_ind[0] == 'R') f.add("magtape_ind", "R");
    if (LegalPaperMode() != 0) add_legal_paper_fields(f, letter, customer, cust_ext, legal);
    if (IsDa0954Installed()) {
        PrintedLines lines{};
        CeFormatAddressLines(text(customer.iso_country, sizeof customer.iso_country).c_str(),
                             text(customer.account).c_str(), "SLMA", "", &lines, nullptr);
        // Thirteen indexes on the form; the address has twelve lines at most.
        for (int i = 0; i < kFormattedAddressFields; ++i)
            f.add("form_add_stat", i < CE_FLEX_LINES ? text(lines.line[i]) : "", i + 1);
    }
    printout("letter_detail", f.count);
    printout("letter_detail_cont", f.count);
    close_letter_form(form);
    return -1;
}

int CmSpoolLetters(const char *name, char type, int channel)
{
    const AppContextScope context("op", "spool_invoices");
    if (!name || !*name) return 0;
    const int handle = open_spool_file(type, name);
    if (handle < 0) return 0;

    const bool callers_channel = IsDa0417Installed() && channel > 0 && SysKeyIs("CMSEPLETT", "01", "NO");
    bool whole = true;
    for (int j = 0; j < LETTER_JOBS; ++j) {
        const std::string job = fieldtext::printed("%02d", j);
        LetterSpoolRec row{};
        if (!LetterSpoolReadNext(handle, job.c_str(), &row)) continue;
        const std::string title = std::string(fmsg("spool_job_name", job.c_str(), kEnd)).substr(0, 30);
        int out = channel, spool_id = 0;
        if (!callers_channel && spoolopn(29, title.c_str(), &out, &spool_id, kLetterReportDef) != 0) {
            printlog(fmsg("letter_spool_failed", title.c_str(), kEnd), kEnd);
            whole = false;
            break;
        }
        int printed = 0;
        do {
            const LetterSpoolRec current = row;
            if (PrintLetter(job.c_str(), type, &current, out, callers_channel ? 1 : 0)) {
                ++printed;
                popup("no_of_lett", job.c_str(), fieldtext::printed("%5d", printed).c_str(), kEnd);
            }
        } while (LetterSpoolReadNext(handle, job.c_str(), &row));
        popdown();
        if (j == 13) fpopmsg("job_no_13", kEnd);
        if (j == 14) fpopmsg("job_no_14", kEnd);
        if (!callers_channel && spoolcl(out, spool_id) != 0) {
            printlog(fmsg("letter_spool_failed", title.c_str(), kEnd), kEnd);
            whole = false;
            break;
        }
    }
    dbi_close(handle, 0);
    // A spool not written whole keeps the work file, so that a rerun prints
    // the letters again.
    if (!whole) return 0;
    LetterSpoolDrop(type, name);
    return -1;
}

int AskChargeInvoice(const char *batch)
{
    allowkey(1, 4, 9, 0);
    const int key = poplist(fmsg("charge_inv_notice", batch ? batch : "", kEnd),
                            fmsg("charge_inv_key_f1", kEnd),
                            fmsg("charge_inv_key_f4", kEnd),
                            fmsg("charge_inv_key_f9", kEnd), kEnd);
    allowkey(0);
    switch (key) {
    case 1: return 1;
    case 4: return 2;
    case 9: return 3;
    default: return 0;
    }
}

} // extern "C"
