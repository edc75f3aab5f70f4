// The printing of a run's sales letters from its spool work file, job by job
// on the job's print form; purchase letters from a print list; and the
// operator's choice for a charge invoice.
#include <cmath>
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
#include "plletters.h"
#include "plrecs.h"
#include "cbrecs.h"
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

// Null gives an empty text. The width is for fields that their text may fill without a terminator,
// and for taking the front part of a joined key, such as the 8 characters of the customer in
// customer_inv.
std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

// The page header of the letters prints once a run, before the first one.
bool g_header_printed = false;
void forget_header() { g_header_printed = false; }
// Registered when the program loads, so that a reset of the run state makes the header print again
// for the next run.
const int registered = RegisterRunState(forget_header);

// Texts that the numbered print fields read when the block prints: they
// stay until the next letter's fields are filled.
struct PrintFields {
    // The print fields keep pointers into these strings. A deque does not move its elements when
    // more are pushed at the end, so earlier pointers stay good while fields are added; a vector
    // could move them. Clearing it for the next letter ends the life of the old texts.
    std::deque<std::string> &values;
    int count = 0;
    explicit PrintFields(std::deque<std::string> &kept) : values(kept) { values.clear(); }
    void add(const char *name, const std::string &value, int row = 0)
    {
        values.push_back(value);
        // Fields are numbered from 1 in the order they are added, so leaving one out or putting
        // one in shifts the numbers of those that follow. The final count is what printout needs.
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
    // The search takes in position 100, so a first line of exactly 100 characters followed by a
    // blank is kept whole. With the last blank at 96 the first line gets 96 characters. A text
    // without a blank up to there is cut hard at 100.
    size_t cut = all.rfind(' ', 100);
    if (cut == std::string::npos) cut = 100;
    line1 = all.substr(0, cut);
    line2 = fieldtext::trimmed(all.substr(cut).c_str());
}

constexpr int kFormattedAddressFields = 13;

// The charges text of a choice: 'I' charges included, 'E' excluded.
std::string charges_text(char choice)
{
    // A choice other than these two leaves the charges text empty, so the field prints blank.
    if (choice == 'I') return fmsg("c_gastos", kEnd);
    if (choice == 'E') return fmsg("s_gastos", kEnd);
    return "";
}

// The legal-paper records of the letter's order, its customer and the
// operation the order's transit and use codes name; a record missing stays
// empty.
void read_legal_paper(const LetterRec &letter, LetterLegalPaper &lp)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, text(letter.reference).c_str());
    if (!LpReadRec(1, 0, key, 0, &lp.header, LP_OP_HEADER)) lp.header = OpheadlRec{};
    fieldtext::copy(key, text(letter.customer_inv, 8).c_str());
    if (!LpReadRec(1, 0, key, 0, &lp.customer, LP_CUSTOMER)) lp.customer = SlcustlRec{};
    // The key is one character of transit code and two of use code: "5" and "12" give "512". The
    // header must therefore be read first, and an empty header gives a key of three blanks.
    fieldtext::copy(key, fieldtext::printed("%-1.1s%-2.2s", lp.header.transit_code, lp.header.use_code).c_str());
    if (!LpReadRec(1, 0, key, 0, &lp.operation, LP_OPERATION_CODE)) lp.operation = CeopcodRec{};
}

void add_legal_paper_fields(PrintFields &f, const LetterRec &letter, const SlcustRec &customer,
                            const SlcustX &cust_ext, const LetterLegalPaper &lp)
{
    // With DA0417 the payment methods come from the extension records, otherwise from the main
    // ones. PrintLetter reads the order for invoice letters only, so for other types the order's
    // field is blank.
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

// The spool work file opened for the run as its family's handle: a file
// another process holds is waited for, asking the operator at a terminal,
// bounded when unattended.
int open_spool_file(char type, const char *name)
{
    // With a limit of 3 an unattended run pauses three times and returns FLOCKED on the fourth
    // refusal, logging once. At a terminal there is no limit: each refusal shows the message and
    // the open is tried again.
    int waits = 0;
    for (;;) {
        const int handle = SpoolOpenNamed(type, name, DBI_MODE_EXCLUSIVE);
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

// ---- purchase letters ----

const char *const kPlLetterReportDef = "bf8e05a6-dab1-4ac7-9e24-f855e5c10856";

// The supplier of a purchase letter and the party it is paid to: the
// supplier itself, or its pay-to party (with DA1174 the print list's
// payee, else the supplier's own pay-to code).
struct PlLetterParty {
    // Both parties are kept because the letter draws on both: name, address and bank come from the
    // paid party, while telex, btx and currency come from the supplier itself.
    PlsuppRec own{};
    PlsuppX own_ext{};
    PlsuppRec paid{};
    PlsuppX paid_ext{};
    bool listed_payee = false;  // DA1174's payee: the supplier's name is printed too
};

// False only when the supplier itself cannot be read. The paid party starts as a copy of the
// supplier and is replaced just for a different pay-to code.
bool read_pl_party(const std::string &supplier, const std::string &payee, PlLetterParty &p)
{
    KeepStatus keep;
    if (!ReadPlSupplier(supplier.c_str(), &p.own, &p.own_ext)) return false;
    p.paid = p.own;
    p.paid_ext = p.own_ext;
    const bool by_list = IsDa1174Installed() != 0;
    const std::string pay_to = by_list ? payee : text(p.own.current_factor);
    if (pay_to.empty() || pay_to == supplier) return true;
    if (ReadPlSupplier(pay_to.c_str(), &p.paid, &p.paid_ext)) {
        p.listed_payee = by_list;
    } else {
        // A failed read may have left part of a record behind, so the supplier's own data is put
        // back and the letter still prints.
        p.paid = p.own;
        p.paid_ext = p.own_ext;
    }
    return true;
}

// The presenting bank's fields: the bank a letter's presenting-bank code
// stands for through system key CBBANK<code>; empty when there is none.
void add_presenting_bank(PrintFields &f, const std::string &pres_bank)
{
    CbbankRec bank{};
    CbbankX bank_ext{};
    if (!pres_bank.empty()) {
        KeepStatus keep;
        // For code "01" the key CBBANK01 gives the account under which the bank's row is read.
        const std::string account = text(GetSysKeyText(("CBBANK" + pres_bank).c_str()));
        char key[FILE_KEY_LEN + 1];
        CbbankRecKey1(key, account.c_str());
        SelectExtensions(TABLE_CBBANK, -1);
        if (account.empty() ||
            !FileReadX(TABLE_CBBANK, 1, -1, 'D', 1, key, 0, &bank, &bank_ext, 0, sizeof bank, sizeof bank_ext)) {
            // Without an account or a row the records are emptied, but the fields are still added
            // below, so that the numbers of later fields do not change.
            bank = CbbankRec{};
            bank_ext = CbbankX{};
        }
    }
    f.add("pres_bank_name", text(bank.bank_name));
    f.add("pres_bank_account", text(bank.bank_account));
    // The bank's sort code and address have no columns of their own.
    f.add("pres_bank_sort_code", "");
    f.add("pres_bank_branch", text(bank_ext.branch_code));
    for (int i = 1; i <= 4; ++i) f.add("pres_bank_address", "", i);
    f.add("pres_bank_cntrl_dig", text(bank_ext.control_digit));
}

void add_pl_letter_fields(PrintFields &f, const PlLetterRec &l, const PlLetterParty &p,
                          const PlLetterPayDetails *details)
{
    const PlsuppRec &paid = p.paid;
    // The details count as a whole: when they hold a bank account, they replace the bank fields,
    // the payment method and the presenting bank together. Without an account none of them is
    // used, so two banks are not mixed on one letter.
    const bool own_bank = !details || text(details->bank_account).empty();
    // The letter shows the amount without its sign, in figures and in words alike.
    const double amount = std::fabs(l.currency_value);
    const std::string value = fieldtext::printed("%20.2f", amount);
    f.add("letter_number", text(l.letter_no));
    f.add("supplier_name", text(paid.name));
    f.add("letter_amount", value);
    // The row counter lets the supplier's name take row 1 for a listed payee and move the address
    // to rows 2 to 7; otherwise the address fills rows 1 to 6.
    int line = 0;
    if (p.listed_payee) f.add("supplier_address", fmsg("orig_supp", text(p.own.name).c_str(), kEnd), ++line);
    for (const char *address : {paid.address_1, paid.address_2, paid.address_3, paid.address_4, paid.address_5,
                                paid.postcode})
        f.add("supplier_address", text(address), ++line);
    f.add("town_city", text(paid.town_city));
    f.add("county", text(paid.county));
    f.add("state_region", text(paid.state_region));
    f.add("iso_country_code", text(paid.iso_country, sizeof paid.iso_country));
    f.add("country", text(paid.country));
    f.add("fax_number", text(paid.ext_text));
    f.add("telex_number", text(p.own.telex_number));
    f.add("btx_number", text(p.own.btx_number));
    f.add("bank_account", own_bank ? text(paid.bank_account) : text(details->bank_account));
    f.add("bank_code", own_bank ? text(paid.bank_code) : text(details->bank_code));
    f.add("bank_name", own_bank ? text(paid.bank_name) : text(details->bank_name));
    f.add("bank_branch", own_bank ? text(paid.bank_branch) : text(details->bank_branch));
    f.add("bank_control", own_bank ? text(p.paid_ext.control_digit) : text(details->bank_control));
    f.add("bank_country", own_bank ? text(p.paid_ext.bank_country) : text(details->bank_country));
    f.add("payment_method", own_bank ? text(l.payment_method) : text(details->payment_method));
    f.add("payment_type", text(l.payment_type));
    std::string line1, line2;
    words_lines(amount, line1, line2);
    f.add("line1", line1);
    f.add("line2", line2);
    for (int i = 1; i <= 6; ++i)
        f.add("company_details", text(GetSysKeyText(fieldtext::printed("COMPADDR%1d", i).c_str())), i);
    f.add("raised_date", text(l.raised_date));
    f.add("due_date", text(l.due_date));
    add_presenting_bank(f, own_bank ? text(l.pres_bank) : text(details->pres_bank));
    if (IsDa0659Installed()) {
        const std::string currency = text(p.own.currency);
        // A supplier without a currency is paid in the base currency, so its code is printed
        // instead of a blank.
        f.add("currcode", currency.empty() ? text(GetSysKeyText("BASECURR")) : currency);
        f.add("alt_currcode", text(p.own_ext.alt_currcode));
    }
}

} // namespace

extern "C" {

// A null job is taken as empty and, like the jobs not named here, gets print_letter1.
const char *LetterFormOfJob(const char *job)
{
    const std::string j = text(job);
    if (j == "00") return "print_letter0";
    if (j == "13") return "print_letter2";
    if (j == "14") return "print_letter3";
    return "print_letter1";
}

void OpenLetterForm(const char *job, int channel, char *form_out)
{
    const std::string form = LetterFormOfJob(job);
    useprint(form.c_str(), channel);
    useprint((form + "_cont").c_str(), channel);
    prt_useform(form.c_str());
    // The header needs an open form, so it is printed here and not at the start of the run. The
    // flag keeps later letters, which open their form anew, from printing it again.
    if (!g_header_printed) {
        const std::string company = text(GetSysKeyText("COMPADDR1"));
        printhdx("header_details", "company_name", company.c_str(), kEnd);
        g_header_printed = true;
    }
    if (form_out) fieldtext::copy(form_out, LETTER_FORM_NAME_SIZE, form.c_str());
}

void CloseLetterForm(const char *job)
{
    const std::string form = LetterFormOfJob(job);
    // The continuation form is closed before the main one, the reverse of the order in which they
    // were opened.
    endprint((form + "_cont").c_str());
    endprint(form.c_str());
}

int FillLetterFields(const LetterSpoolRec *spool, const LetterPrintArea *area, const LetterRec *letter,
                     const SlcustRec *customer, const LetterLegalPaper *legal, const SlcustX *cust_ext,
                     const CmlettsX *ext)
{
    // Static because the caller prints after this function has returned, and the fields still
    // point at these texts then. The next call clears them, so a letter must be printed before the
    // next one is filled.
    static std::deque<std::string> kept;
    PrintFields f(kept);
    const LetterRec &l = *letter;
    const SlcustRec &c = *customer;
    const bool cm = IsDa0417Installed() != 0;
    char customer_part[9], invoice_part[11];
    // The ledger item key joins the customer and the invoice number; the buffers hold 8 and 10
    // characters and a terminator.
    SplitLedgerItemKey(l.customer_inv, customer_part, invoice_part);
    const std::string invoice_no = invoice_part;
    f.add("letter_no", text(l.letter_no));
    f.add("city", text(area->city));
    f.add("letter_value", area->letter_value);
    f.add("invoice_date", text(l.invoice_date));
    f.add("due_date", text(l.due_date));
    f.add("sender_bank", "");
    f.add("line1", text(area->line1));
    f.add("line2", text(area->line2));
    f.add("cust_code", text(c.account));
    if (IsDa0659Installed()) {
        std::string currcode = text(c.currency, sizeof c.currency);
        // A customer without a currency shows the base currency only when its extension asks for
        // that; otherwise the field is blank.
        if (currcode.empty() && (cust_ext->print_base_curr[0] == 'Y' || cust_ext->print_base_curr[0] == 'y'))
            currcode = text(GetSysKeyText("BASECURR"));
        f.add("currcode", currcode);
        f.add("alt_currcode", text(cust_ext->alt_currcode));
    }
    f.add("cust_bank_name", text(l.cust_bank_name));
    f.add("cust_bank_add1", text(l.cust_bank_add1));
    f.add("cust_bank_add2", text(l.cust_bank_add2));
    f.add("cust_bank_code", cm ? text(ext->bankcode) : text(l.cust_bank_code));
    f.add("cust_branch_code", text(l.cust_branch_code));
    f.add("account_no", text(l.account_no));
    f.add("control_digit", text(l.control_digit));
    f.add("invoice_no", invoice_no);
    f.add("cust_name", text(c.name));
    f.add("cust_add1", text(c.address_1));
    f.add("cust_add2", text(c.address_2));
    f.add("company_name", text(area->company[0]));
    f.add("company_add1", text(area->company[1]));
    f.add("company_add2", text(area->company[2]));
    f.add("pp", "P.P.");
    // One of the fields added only under certain settings. It stands in the middle of the list, so
    // with it the fields that follow have numbers one higher.
    if (!cm && IsSysKeyYes("CMCHARGE", "01")) f.add("gastos", text(area->charges));
    f.add("company_add3", text(area->company[3]));
    f.add("company_add4", text(area->company[4]));
    f.add("cust_add3", text(c.address_3));
    f.add("cust_add4", text(c.address_4));
    f.add("cust_add5", text(c.address_5));
    f.add("town_city", text(c.town_city));
    f.add("county", text(c.county));
    f.add("state_region", text(c.state_region));
    f.add("country", text(c.country));
    f.add("raise_date", text(l.raise_date));
    f.add("reference", text(l.reference));
    f.add("invoice_number", invoice_no);
    char state[LETTER_STATE_TEXT_SIZE] = "";
    LetterStateText(state, &l);
    f.add("status", text(state));
    if (spool->pay_ind[0] == 'R') f.add("magtape_ind", "R");
    if (LegalPaperMode() != 0) add_legal_paper_fields(f, l, c, *cust_ext, *legal);
    if (IsDa0954Installed()) {
        PrintedLines lines{};
        CeFormatAddressLines(text(c.iso_country, sizeof c.iso_country).c_str(), text(c.account).c_str(), "SLMA", "",
                             &lines, nullptr);
        // Thirteen indexes on the form; the address has twelve lines at most.
        for (int i = 0; i < kFormattedAddressFields; ++i)
            f.add("form_add_stat", i < CE_FLEX_LINES ? text(lines.line[i]) : "", i + 1);
    }
    return f.count;
}

// Answers -1 when the letter was printed and 0 when it was left out because the letter, or the
// order of an invoice letter, could not be read. These checks come before the form is opened, so a
// letter left out prints nothing.
int PrintLetter(const char *job, char type, const LetterSpoolRec *spool, int channel, int letters_open)
{
    (void)registered;
    LetterPrintArea area{};
    fieldtext::copy(area.city, text(GetSysKeyText("CMLCSRCLOC")).c_str());
    for (int i = 0; i < 5; ++i)
        fieldtext::copy(area.company[i], text(GetSysKeyText(fieldtext::printed("COMPADDR%d", i + 1).c_str())).c_str());

    LetterRec letter{};
    CmlettsX ext{};
    {
        // A caller that keeps the letters file open keeps it open after.
        (void)letters_open;
        const LetterHandleOpen open(LetterFileHandle, DBI_MODE_ENQUIRY);
        char key[FILE_KEY_LEN + 1];
        // The number may fill its spool field without a terminator, so its length is bounded by
        // the field before the key is built.
        LetterRecKey1(key, std::string(spool->letter_no, strnlen(spool->letter_no, sizeof spool->letter_no)).c_str());
        if (!FindLetter(key, 1, 0, &letter, &ext)) return 0;
    }
    // The sales ledger's charges text: who bears the letter's charges, by
    // the order's (invoice letters) or the customer's choice.
    const bool charges = !IsDa0417Installed() && IsSysKeyYes("CMCHARGE", "01");
    LetterLegalPaper legal{};
    if (type == 'I') {
        // An invoice letter's order header must be on file.
        char key[FILE_KEY_LEN + 1];
        OpheadRecKey1(key, text(letter.reference).c_str());
        SelectExtensions(TABLE_OPHEAD, -1);
        // A row not found and a negative error code both leave the letter out. The order read here
        // also feeds the charges text and the legal-paper fields.
        if (FileReadX(TABLE_OPHEAD, 1, -1, 'D', 1, key, 0, &legal.order, &legal.order_ext, 0, sizeof legal.order,
                      sizeof legal.order_ext) == 0 ||
            *Geterrcode() < 0)
            return 0;
        if (charges) fieldtext::copy(area.charges, charges_text(legal.order.pay_charge[0]).c_str());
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
    // Letters of types S and R take the choice from the customer, which is why this waits until
    // the customer has been read. Invoice letters have theirs from the order.
    if (charges && (type == 'S' || type == 'R'))
        fieldtext::copy(area.charges, charges_text(customer.pay_charge[0]).c_str());
    const std::string cust_currency = text(customer.currency, sizeof customer.currency);
    // The decimals follow the customer's currency, or the base currency when it has none: with two
    // decimals 1234.5 prints as 1234.50, set right in 20 characters.
    const int decimals = CurrDecimals(cust_currency.empty() ? BaseCurrency() : cust_currency.c_str());
    fieldtext::copy(area.letter_value, fieldtext::printed("%20.*f", decimals, letter.letter_value).c_str());
    std::string line1, line2;
    words_lines(letter.letter_value, line1, line2);
    fieldtext::copy(area.line1, line1.c_str());
    fieldtext::copy(area.line2, line2.c_str());

    OpenLetterForm(job, channel, nullptr);
    // The fields must be filled before the two blocks are printed, and both blocks print from the
    // same set, hence the same count.
    const int count = FillLetterFields(spool, &area, &letter, &customer, &legal, &cust_ext, &ext);
    printout("letter_detail", count);
    printout("letter_detail_cont", count);
    CloseLetterForm(job);
    return -1;
}

// Answers -1 when the jobs were spooled and the work file dropped, and 0 when the name is empty,
// the file could not be opened or a spool failed.
int CmSpoolLetters(const char *name, char type, int channel)
{
    const AppContextScope context("op", "spool_invoices");
    if (!name || !*name) return 0;
    if (open_spool_file(type, name) < 0) return 0;
    const SpoolFamily &spool = *SpoolFamilyOfType(type);

    // When true the letters go to the channel passed in, and the caller opens and closes it.
    // Otherwise each job gets a spool of its own.
    const bool callers_channel = IsDa0417Installed() && channel > 0 && SysKeyIs("CMSEPLETT", "01", "NO");
    bool whole = true;
    for (int j = 0; j < LETTER_JOBS; ++j) {
        const std::string job = fieldtext::printed("%02d", j);
        LetterSpoolRec row{};
        // A job without letters is passed over before a spool is opened, so no empty print job
        // arises.
        if (!spool.read_next(job.c_str(), &row)) continue;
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
            // A letter that could not be printed is not counted, but the job goes on with the next
            // one.
            if (PrintLetter(job.c_str(), type, &current, out, callers_channel ? 1 : 0)) {
                ++printed;
                popup("no_of_lett", job.c_str(), fieldtext::printed("%5d", printed).c_str(), kEnd);
            }
        } while (spool.read_next(job.c_str(), &row));
        popdown();
        if (j == 13) fpopmsg("job_no_13", kEnd);
        if (j == 14) fpopmsg("job_no_14", kEnd);
        // A failed close counts like a failed open: the remaining jobs are not tried and the work
        // file is kept.
        if (!callers_channel && spoolcl(out, spool_id) != 0) {
            printlog(fmsg("letter_spool_failed", title.c_str(), kEnd), kEnd);
            whole = false;
            break;
        }
    }
    // Closed on both outcomes, and before the drop, so the file is no longer open under this
    // handle when it is removed.
    spool.handle(LETTER_HANDLE_CLOSE, 0);
    // A spool not written whole keeps the work file, so that a rerun prints
    // the letters again.
    if (!whole) return 0;
    spool.drop(name);
    return -1;
}

// With a channel of 0 or less the function opens and closes a spool of its own; otherwise it
// prints to the caller's channel and leaves that open. If its spool cannot be opened, it logs this
// and returns without printing.
void PrintPlLetters(LinkedList *list, int channel, const PlLetterPayDetails *details)
{
    (void)registered;
    const AppContextScope context("cm", "cm_pl_letter_spool");
    int out = channel, spool_id = 0;
    const bool own_spool = channel <= 0;
    if (own_spool && spoolopn(4, getprog(), &out, &spool_id, kPlLetterReportDef) != 0) {
        printlog(fmsg("letter_spool_failed", getprog(), kEnd), kEnd);
        return;
    }
    useprint("letter_form", out);
    prt_useform("letter_form");
    std::deque<std::string> kept;
    PlPrintEntry entry{};
    // Reads the first entry with 'F' and the later ones with 'N'. The switch stands in the loop
    // header, so an entry skipped with continue still moves on to the next instead of reading the
    // first again.
    for (int mode = 'F'; ListRead(list, mode, 0, nullptr, &entry); mode = 'N') {
        PlLetterRec letter{};
        char key[FILE_KEY_LEN + 1];
        // The number in the list entry may fill its field, so it is copied by size and gets its
        // terminator from the string.
        PlLetterRecKey1(key, std::string(entry.letter_no, sizeof entry.letter_no).c_str());
        {
            KeepStatus keep;
            if (!FileReadRow(TABLE_CMPLLET, 1, 'D', 1, key, 0, letter)) continue;
        }
        PlLetterParty party;
        // An entry whose letter or supplier cannot be read is passed over, and the rest of the
        // list still prints.
        if (!read_pl_party(text(letter.supplier_inv, 8), text(entry.payee, sizeof entry.payee), party)) continue;
        PrintFields f(kept);
        add_pl_letter_fields(f, letter, party, details);
        printout("letter_form", f.count);
    }
    endprint("letter_form");
    if (own_spool) spoolcl(out, spool_id);
}

int AskChargeInvoice(const char *batch)
{
    // The three keys are allowed for this question alone, and the reset after it keeps them from
    // staying active on later screens. The answers are 1 for key 1, 2 for key 4 and 3 for key 9;
    // another way out of the list gives 0.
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
