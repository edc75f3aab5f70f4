// Letter generation runs. The run is worked out whole before anything is
// stored: the terms and their payment types are read, the charges gathered in
// the run's own work table, the letters planned with their amounts and due
// dates. Only then are the letters, their numbers, the posting flag, the spool
// rows and the pending-VAT shares written, in one transaction: a term that
// cannot be lettered, a failed write or a kill leaves nothing of the document.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calendar.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "letterbands.h"
#include "lettercharges.h"
#include "lettergen.h"
#include "letterio.h"
#include "letterpost.h"
#include "letterprint.h"
#include "lettertables.h"
#include "numbered.h"
#include "paycats.h"
#include "paydetails.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

constexpr const char *kEnd = nullptr;
constexpr int kSlot = 2;
constexpr double kNoLimit = 1e14;
// A letter's number within its document's series has three digits.
constexpr long kMostLetters = 999;

std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

struct Term {
    int days = 0;
    double apport = 0, amount = 0;
    bool balance = false;
    std::string payment_type, status;
};

struct Planned {
    double value = 0;        // letter_value
    double net = 0;          // before charges
    int days = 0;
    std::string payment_type, status, due_date, charge_code;
    PayTypeInfo info{};
    bool info_found = false;
};

struct Run {
    const LetterRunCall *call = nullptr;
    bool sl_mode = false;    // without payment details: the sales-ledger category's letters
    bool euro = false;       // a foreign-currency document under the euro switches
    std::vector<Planned> letters;
    double charges = 0;
    std::string currency, bank_code, spool_name, work_path;
    int work_handle = -1;
    bool spool_on = true;
    // Outcome of the writing transaction.
    bool busy = false, held_number = false, held_flag = false, exists = false;
    std::string failed;      // what could not be written, for the run log
    std::vector<std::string> numbers;
    int unspooled = 0;
};

bool read_terms(const std::string &order, std::vector<Term> &terms)
{
    const LetterHandleOpen open(OpPayTermsHandle, DBI_MODE_ENQUIRY);
    if (OpPayTermsHandle(LETTER_HANDLE_GET, 0) < 0) return false;
    OplttrmRec row{};
    OplttrmX ext{};
    while (OpPayTermsNext(order.c_str(), 0, &row, &ext)) {
        Term t;
        t.days = std::atoi(text(row.terms).c_str());
        t.apport = row.apport;
        t.amount = ext.amount;
        t.balance = std::toupper(static_cast<unsigned char>(ext.balance_ind[0])) == 'B';
        t.payment_type = text(ext.payment_type);
        t.status = text(ext.status);
        terms.push_back(t);
    }
    return true;
}

// The charges of amount under the payment type into the run's work table:
// what they add to the run.
double add_charges(Run &r, double amount, const CmPayTypeRec &type)
{
    if (fieldtext::blank(type.charge_code) || r.work_handle < 0) return 0;
    double added = 0;
    AddLetterCharges(amount, &type, r.work_handle, r.call->decimals, &added, r.currency.c_str());
    r.charges += added;
    return added;
}

void drop_work_table(Run &r)
{
    if (r.work_handle >= 0) {
        KeepStatus keep;
        dbi_close(r.work_handle, 0);
        r.work_handle = -1;
    }
    if (!r.work_path.empty()) {
        KeepStatus keep;
        dbi_drop(r.work_path.c_str(), 0, 0);
        r.work_path.clear();
    }
}

// The letters of one term: value (what its letters carry, charges
// included or not) split at the maximum when it exceeds it; each letter
// carries the same share of net, the amount without charges, the last what
// the others leave. False when the document would have more letters than
// its series can number: the run is refused whole, the cap named.
bool plan_term(Run &r, const Term &t, const CmPayTypeRec &type, double net, double value, double minimum)
{
    const int decimals = r.call->decimals;
    double maximum = type.max_amount > 0 ? type.max_amount : kNoLimit;
    if (r.call->customer_maximum > 0 && r.call->customer_maximum < maximum) maximum = r.call->customer_maximum;
    const bool split = value > maximum;
    const long count = split ? SplitLetterAmounts(value, maximum, minimum, decimals, nullptr, 0) : 1;
    const long wanted = (long)r.letters.size() + count;
    if (wanted > kMostLetters) {
        KeepStatus keep;
        const std::string document = text(r.call->letter_document), most = std::to_string(kMostLetters);
        fpopmsg("too_many_letters", document.c_str(), most.c_str(), kEnd);
        printlog(fmsg("too_many_letters", document.c_str(), most.c_str(), kEnd), kEnd);
        return false;
    }
    std::vector<double> values((size_t)count);
    if (split) SplitLetterAmounts(value, maximum, minimum, decimals, values.data(), (int)count);
    else values[0] = voskround(value, decimals);
    double nets = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        Planned p;
        p.value = values[i];
        p.net = i + 1 < values.size() ? voskround(values[i] * net / value, decimals) : voskround(net - nets, decimals);
        nets += p.net;
        p.days = t.days;
        p.payment_type = t.payment_type;
        p.status = t.status;
        p.charge_code = text(type.charge_code);
        r.letters.push_back(p);
    }
    return true;
}

// The sales-ledger category as the spooling reads a payment type: the same
// four flags.
PayTypeInfo category_info(const SlPayMethodRec *category)
{
    PayTypeInfo i{};
    if (!category) return i;
    fieldtext::copy(i.x_text, text(category->x_flag).c_str());
    fieldtext::copy(i.acceptance, text(category->acceptance).c_str());
    fieldtext::copy(i.r_flag, text(category->r_flag).c_str());
    fieldtext::copy(i.y_flag, text(category->y_flag).c_str());
    return i;
}

// Without payment details: every percentage term its share, a share below
// the minimum skipped; no charges, maxima or splitting.
void plan_sales_ledger(Run &r, const std::vector<Term> &terms, double &assigned)
{
    const LetterRunCall &c = *r.call;
    const double minimum = MinimumLetterAmount(c.customer_minimum, c.letter_mode);
    for (const Term &t : terms) {
        if (t.apport <= 0) continue;
        const double share = voskround(c.amount * t.apport / 100.0, c.decimals);
        if (share == 0 || share < minimum) continue;
        Planned p;
        p.value = p.net = share;
        p.days = t.days;
        r.letters.push_back(p);
        assigned += share;
    }
}

// Works the run out: 1 planned, 0 refused (message shown, nothing stored).
int plan(Run &r, std::vector<Term> &terms)
{
    const LetterRunCall &c = *r.call;
    const int decimals = c.decimals;
    const double total = c.amount;

    // What the percentage and fixed terms take, and so what a balance term
    // is left with.
    double sum = 0;
    bool balance_term = false;
    for (const Term &t : terms) {
        double part = 0;
        if (t.apport > 0) part = voskround(total * t.apport / 100.0, decimals);
        else if (t.amount > 0) part = t.amount;
        else {
            if (t.balance) balance_term = true;
            continue;
        }
        if (part <= total - sum) sum += part;
    }
    double balance = balance_term ? total - sum : 0;

    const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
    double assigned = 0;
    std::string skipped_type;
    bool skipped = false;
    CmPayTypeRec current{};
    bool have_current = false;
    if (r.sl_mode) {
        plan_sales_ledger(r, terms, assigned);
        terms.clear();
    }
    for (const Term &t : terms) {
        const double remaining = voskround(total - assigned, decimals);
        double share = t.apport > 0 ? voskround(total * t.apport / 100.0, decimals) : 0;
        double fixed = t.amount;
        if (t.apport <= 0 && fixed > remaining) {
            fixed = remaining;
            balance = 0;
        }
        if (t.apport > 0 && share > remaining) {
            share = remaining;
            balance = 0;
        }
        CmPayTypeRec type{};
        if (!ReadPaymentType(t.payment_type.c_str(), 0, &type)) {
            KeepStatus keep;
            fpopmsg("payment_type_missing", t.payment_type.c_str(), kEnd);
            printlog(fmsg("payment_type_missing", t.payment_type.c_str(), kEnd), kEnd);
            return 0;
        }
        current = type;
        have_current = true;
        const double minimum = MinimumLetterAmount(c.customer_minimum, c.letter_mode);
        const double net = t.apport > 0 ? share : t.amount > 0 ? fixed : t.balance ? balance : 0;
        if (net == 0) continue;
        double value = net;
        if (!fieldtext::blank(type.charge_code) && net >= minimum) {
            const double charged = add_charges(r, net, type);
            if (type.charge_inclusion[0] == 'I') value = net + charged;
        }
        if (value < minimum) {
            if (!skipped) {
                skipped = true;
                skipped_type = t.payment_type;
                continue;
            }
            if (t.payment_type == skipped_type) continue;
            // Nothing is written yet: the document is left whole for the
            // operator to mend its terms.
            KeepStatus keep;
            fpopmsg("cant_continue", text(c.letter_document).c_str(), kEnd);
            printlog(fmsg("cant_continue", text(c.letter_document).c_str(), kEnd), kEnd);
            return 0;
        }
        if (!plan_term(r, t, type, net, value, minimum)) return 0;
        // What the document has given to letters, charges apart.
        assigned += net;
    }

    if (r.letters.empty()) {
        // No term took a part: one letter for the whole document.
        Planned p;
        p.value = p.net = voskround(total, decimals);
        if (have_current) {
            p.payment_type = text(current.pay_type_code);
            p.charge_code = text(current.charge_code);
            add_charges(r, total, current);
        }
        r.letters.push_back(p);
        assigned = total;
    }

    // Rounded letters that do not add up to the document: the difference on
    // the last letter, with its charges.
    const double difference = voskround(total - assigned, decimals);
    if (difference != 0 && voskround(assigned, decimals) != voskround(total, decimals)) {
        Planned &last = r.letters.back();
        double extra = difference;
        CmPayTypeRec type{};
        if (ReadPaymentType(last.payment_type.c_str(), 0, &type) && !fieldtext::blank(type.charge_code)) {
            const double charged = add_charges(r, difference, type);
            if (type.charge_inclusion[0] == 'I') extra += charged;
        }
        last.value = voskround(last.value + extra, decimals);
        last.net = voskround(last.net + difference, decimals);
    }

    // Due dates and what decides each letter's printing.
    for (Planned &p : r.letters) {
        if (r.sl_mode) {
            p.due_date = CmTermDueDate(c.pay_days, text(c.base_date).c_str(), p.days,
                                       text(c.sl_category_code).c_str(), 0, "", "");
            p.info = category_info(c.sl_category);
            p.info_found = c.sl_category != nullptr;
            continue;
        }
        p.due_date = CmTermDueDate(c.pay_days, text(c.base_date).c_str(), p.days, text(c.pay_category).c_str(), 0,
                                   text(c.calendar).c_str(), "");
        p.info_found = PaymentTypeInfo(p.payment_type.c_str(), &p.info) != 0;
    }
    return 1;
}

void fill_letter(const Run &r, const Planned &p, int sequence, const std::string &number, LetterRec &row,
                 CmlettsX &ext)
{
    const LetterRunCall &c = *r.call;
    row = LetterRec{};
    ext = CmlettsX{};
    fieldtext::copy(row.letter_no, number.c_str());
    fieldtext::copy(row.customer_inv, fieldtext::printed("%-8.8s%-10.10s", text(c.customer).c_str(),
                                                          text(c.letter_document).c_str()).c_str());
    fieldtext::copy(row.reference, text(c.term_document, 10).c_str());
    fieldtext::copy(row.no_in_series, fieldtext::printed("%02d", sequence).c_str());
    fieldtext::copy(row.invoice_date, text(c.base_date).c_str());
    fieldtext::copy(row.due_date, p.due_date.c_str());
    fieldtext::copy(row.raise_date, text(c.issue_date).c_str());
    fieldtext::copy(row.spare_date, "        ");
    fieldtext::copy(row.bank_code, r.bank_code.c_str());
    fieldtext::copy(row.discount, p.days == 0 ? "X" : "N");
    row.letter_value = p.value;
    fieldtext::copy(row.status, ("CP" + p.status.substr(0, 1)).c_str());
    if (r.sl_mode) {
        const std::string category = c.sl_category ? text(c.sl_category->method_code) : "";
        fieldtext::copy(row.status, fieldtext::printed("%-2.2sN", category.c_str()).c_str());
        fieldtext::copy(row.sl_pay_category, category.c_str());
        if (c.bank) fieldtext::copy(row.cust_bank_code, text(c.bank->bank_code).c_str());
    }
    if (c.bank) {
        const LetterBank &b = *c.bank;
        fieldtext::copy(row.account_no, text(b.account_no).c_str());
        fieldtext::copy(row.cust_bank_name, text(b.bank_name).c_str());
        char *lines[4] = {row.cust_bank_add1, row.cust_bank_add2, row.cust_bank_add3, row.cust_bank_add4};
        for (int i = 0; i < 4; ++i) fieldtext::copy(lines[i], sizeof row.cust_bank_add1, text(b.address[i]).c_str());
        fieldtext::copy(row.cust_branch_code, text(b.branch_code).c_str());
        fieldtext::copy(row.control_digit, text(b.control_digit).c_str());
    }
    fieldtext::copy(ext.bankcode, text(c.account_reference).c_str());
    fieldtext::copy(ext.pay_type, p.payment_type.c_str());
    fieldtext::copy(ext.payment_category, text(c.pay_category).c_str());
    ext.net_amount = p.net;
    fieldtext::copy(row.currency, r.currency.substr(0, 3).c_str());
    row.exchange_rate = 1.0;
    row.currency_value = row.base_value = p.value;
    // Under the euro switches the base value is the posting's to work out.
    if (IsDa0659Installed() && IsDa0766Installed()) {
        row.base_value = ext.exrate1 = ext.exrate2 = 0;
        ext.exop1[0] = ext.exop2[0] = '\0';
    }
    fieldtext::copy(row.run_text, text(c.order_reference, 20).c_str());
    fieldtext::copy(row.source_code, text(c.source_code, 3).c_str());
    fieldtext::copy(row.vat_date, text(c.vat_date).c_str());
    if (!fieldtext::blank(row.vat_date)) {
        char period[8] = "", year[8] = "";
        CalendarPeriodOfDate(row.vat_date, period, year);
        fieldtext::copy(row.vat_period, text(period).c_str());
        fieldtext::copy(row.vat_year, fieldtext::printed("%4d", FourDigitYear(std::atoi(text(year).c_str()))).c_str());
    }
}

// The spool job of a letter: "" for none.
std::string spool_group(const Run &r, const Planned &p, const std::string &today)
{
    if (!p.info_found) return "";
    const PayTypeInfo &i = p.info;
    if (i.y_flag[0] == 'Y' || i.x_text[0] == 'X' || (i.acceptance[0] == 'A' && i.r_flag[0] == 'R')) return "";
    if (p.due_date == today) return "13";
    if (!r.spool_on) return "14";
    if (i.x_text[0] == '0') return "00";
    const double *bands = CmBreakTable();
    for (int b = 0; b < LETTER_BANDS; ++b)
        if (bands[b] >= p.value) return fieldtext::printed("%02d", b + 1);
    return "-";
}

// A test's crash (test-only, ORDFEED_TEST_KILL_LETTER_RUN_AFTER): the process
// ends without a word once that many letters are written in the open
// transaction.
void test_kill_point(size_t written)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_LETTER_RUN_AFTER");
    if (at && *at && std::to_string(written) == at) raise(SIGKILL);
}

// The next free letter number after CMLASTLETT, held under the key's row lock
// until the rewrite. Never waits: a row held by another process fails the
// transaction, to be waited for outside it.
bool take_numbers(Run &r, SysdirRec &key_row, bool &key_missing)
{
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, "CMLASTLETT");
    const int handle = FileHandle(TABLE_SYSDIR, kSlot);
    key_row = SysdirRec{};
    AReadRow(handle, DBI_READ_D, key, 1, 1, key_row);
    const int status = *Geterrcode();
    if (status == LOCKED) {
        r.held_number = true;
        return false;
    }
    key_missing = status == MISSING;
    if (status < 0 && !key_missing) {
        r.failed = "CMLASTLETT";
        return false;
    }
    long last = key_missing ? 0 : std::atol(text(key_row.key_value).c_str());
    for (size_t i = 0; i < r.letters.size(); ++i) {
        char number[16];
        last = NextFreeLetterNumber(last, number);
        r.numbers.push_back(number);
    }
    Seterrcode(NOERROR);
    return true;
}

bool store_last_number(Run &r, SysdirRec &key_row, bool key_missing)
{
    const int status = StoreLastLetterNumber(&key_row, key_missing, r.numbers.back().c_str());
    // Another run created the missing key first: this run starts again
    // from the number that run stored.
    if (status == DUPLICATE && key_missing) r.held_number = true;
    else if (status < 0) r.failed = "CMLASTLETT";
    return status >= 0;
}

// An amount of the document's currency in euro, by the conversion the run
// prepared.
double in_euro(double amount, int decimals)
{
    const char *base = BaseCurrency();
    return voskround(CurrConvert(amount, CurrSharedConversion(), -1), base && *base ? CurrDecimals(base) : decimals);
}

// The conversion between the base currency and the document's, at the
// rates of the period and year of the order's date: false when none is set
// up (the run log names the currency).
bool prepare_euro(const Run &r)
{
    const LetterRunCall &c = *r.call;
    char period[8] = "", year[8] = "";
    CalendarPeriodOfDate(text(c.vat_date).c_str(), period, year);
    const std::string y2 = text(year).size() > 2 ? text(year).substr(text(year).size() - 2) : text(year);
    if (CurrPrepare(BaseCurrency(), r.currency.c_str(), SlCurrencyType(), y2.c_str(), text(period).c_str(),
                    text(c.vat_date).c_str(), "", 0, 0) != 0) {
        KeepStatus keep;
        printlog(fmsg("letter_run_not_written", text(c.letter_document).c_str(), r.currency.c_str(), kEnd), kEnd);
        return false;
    }
    Seterrcode(NOERROR);
    return true;
}

// The pending-VAT shares of the document's letters: each letter's share of
// every VAT code, the last letter taking what the others left.
bool write_vat_shares(Run &r, const std::vector<LetterRec> &rows, const std::vector<CmlettsX> &exts)
{
    const LetterRunCall &c = *r.call;
    if (!IsDa0370Installed() || !c.vat || c.vat_count <= 0 || text(c.kind) == "FUNC2" || c.amount == 0) return true;
    std::vector<double> goods_left, vat_left;
    for (int v = 0; v < c.vat_count; ++v) {
        goods_left.push_back(c.vat[v].goods);
        vat_left.push_back(c.vat[v].vat);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const double f = (r.sl_mode ? rows[i].letter_value : exts[i].net_amount) / c.amount;
        const bool last = i + 1 == rows.size();
        for (int v = 0; v < c.vat_count; ++v) {
            double goods = voskround(c.vat[v].goods * f, c.decimals);
            double vat = voskround(c.vat[v].vat * f, c.decimals);
            if (std::fabs(goods) > std::fabs(goods_left[v]) || last) goods = goods_left[v];
            if (std::fabs(vat) > std::fabs(vat_left[v]) || last) vat = vat_left[v];
            goods_left[v] -= goods;
            vat_left[v] -= vat;
            CecpvatRow row{};
            // The letter's item prefix: "CP", or its sales-ledger category.
            const std::string prefix = r.sl_mode ? std::string(rows[i].status, 2) : "CP";
            fieldtext::copy(row.key_text, fieldtext::printed("%-2.2s%-8.8s%-3.3sSL", prefix.c_str(),
                                                             rows[i].letter_no, c.vat[v].vat_code).c_str());
            fieldtext::copy(row.document, text(c.letter_document, 10).c_str());
            fieldtext::copy(row.trantype, "INV");
            // The base copies in euro when the document's currency is not.
            row.net_tran = goods;
            row.vat_tran = row.left_tran = vat;
            row.net_base = r.euro ? in_euro(goods, c.decimals) : goods;
            row.vat_base = row.left_base = r.euro ? in_euro(vat, c.decimals) : vat;
            if (!FileWriteRow(TABLE_CECPVAT, kSlot, row) || *Geterrcode() < 0) {
                r.failed = "cecpvat.m " + text(row.key_text);
                return false;
            }
        }
    }
    return true;
}

bool write_run(Run &r)
{
    const LetterRunCall &c = *r.call;
    r.busy = r.held_number = r.held_flag = r.exists = false;
    r.failed.clear();
    r.numbers.clear();
    r.unspooled = 0;
    if (dbi_write_lock(FileHandle(TABLE_SYSDIR, kSlot)) < 0) {
        r.busy = true;
        return false;
    }
    // CMLASTLETT's row lock, held to the end of the transaction, orders the
    // runs: the check below sees every letter a run before this one kept.
    SysdirRec key_row{};
    bool key_missing = false;
    if (!take_numbers(r, key_row, key_missing)) return false;
    // A document whose letters are on file (a run that ended after its
    // commit) is not lettered twice.
    {
        LetterRec found{};
        CmlettsX fx{};
        char k[FILE_KEY_LEN + 1];
        LetterRecKey2(k, fieldtext::printed("%-8.8s%-10.10s", text(c.customer).c_str(),
                                            text(c.letter_document).c_str()).c_str());
        if (FindLetter(k, 2, 0, &found, &fx) &&
            std::strncmp(found.customer_inv, k, 18) == 0) {
            r.exists = true;
            Seterrcode(DUPLICATE);
            return false;
        }
        Seterrcode(NOERROR);
    }

    const std::string today = text(c.issue_date);
    if (SpoolOpenNamed('I', r.spool_name.c_str(), DBI_MODE_UPDATE) < 0) {
        r.failed = "spool " + r.spool_name;
        return false;
    }
    std::vector<LetterRec> rows(r.letters.size());
    std::vector<CmlettsX> exts(r.letters.size());
    bool ok = true;
    for (size_t i = 0; ok && i < r.letters.size(); ++i) {
        const Planned &p = r.letters[i];
        fill_letter(r, p, (int)i + 1, r.numbers[i], rows[i], exts[i]);
        if (!WriteLetter(&rows[i], &exts[i], '1')) {
            r.failed = "letter " + r.numbers[i];
            if (*Geterrcode() == LOCKED) r.busy = true;
            ok = false;
            break;
        }
        const std::string group = spool_group(r, p, today);
        if (group == "-") {
            ++r.unspooled;
            printlog(fmsg("letter_above_bands", text(rows[i].letter_no).c_str(),
                          fieldtext::printed("%.2f", p.value).c_str(), kEnd), kEnd);
        } else if (!group.empty()) {
            LetterSpoolRec s{};
            std::memcpy(s.job_code, group.data(), 2);
            std::memset(s.letter_no, ' ', sizeof s.letter_no);
            std::memcpy(s.letter_no, r.numbers[i].data(), std::min(r.numbers[i].size(), sizeof s.letter_no));
            std::memset(s.key_end, ' ', sizeof s.key_end);
            s.pay_ind[0] = p.info.r_flag[0] ? p.info.r_flag[0] : ' ';
            if (!SpoolWrite(&s, '1')) {
                r.failed = "spool " + r.spool_name;
                ok = false;
                break;
            }
        }
        test_kill_point(i + 1);
    }
    {
        KeepStatus keep;
        SpoolFileHandle(LETTER_HANDLE_CLOSE, 0);
    }
    if (!ok) return false;
    if (!write_vat_shares(r, rows, exts)) return false;
    if (!store_last_number(r, key_row, key_missing)) return false;
    if (!CmLockLetterPosting()) {
        r.held_flag = *Geterrcode() == LOCKED;
        if (!r.held_flag) r.failed = "CMLETTPOST";
        return false;
    }
    // Charges that become lines of the invoice or the order are part of the
    // document.
    if (r.charges > 0 && text(c.kind).rfind("SI", 0) == 0 && c.invoice && r.work_handle >= 0) {
        if (!ChargesToSlInvoice(r.work_handle, r.charges, c.invoice)) {
            r.failed = "slinv.m";
            return false;
        }
    }
    if (r.charges > 0 && text(c.kind) == "FUNC1" && r.work_handle >= 0) {
        if (!ChargesToOrderLines(r.work_handle, text(c.term_document, 10).c_str(), -1, c.decimals)) {
            r.failed = "opdet.m";
            if (*Geterrcode() == LOCKED) r.busy = true;
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

double MinimumLetterAmount(double amount, char mode)
{
    if (amount < 0) return 0;
    if (IsDa0417Installed() && mode == 'M') {
        char value[32] = "";
        if (ReadSysKey("SLCPREMNEW", value) && text(value) == "YES") return 0;
    }
    return amount;
}

void ClearLetterBuffers(LetterRec *letter, CmlettsX *ext)
{
    if (letter) {
        const LetterRec kept = *letter;
        *letter = LetterRec{};
        std::memcpy(letter->letter_no, kept.letter_no, sizeof letter->letter_no);
    }
    if (ext) *ext = CmlettsX{};
}

long SplitLetterAmounts(double gross, double maximum, double minimum, int decimals, double *out, int max_out)
{
    const long long g = (long long)gross;
    const long long m = (long long)maximum;
    if (m <= 0 || gross <= maximum) {
        if (max_out > 0) out[0] = voskround(gross, decimals);
        return 1;
    }
    long long n = g / m;
    const bool remainder = g % m != 0;
    if (remainder) {
        ++n;
        if (gross - (double)(n - 1) * maximum < minimum) --n;
    }
    if (n < 1) n = 1;
    for (long long i = 0; i < n && i < max_out; ++i)
        out[i] = i + 1 < n ? maximum : voskround(gross - (double)(n - 1) * maximum, decimals);
    return (long)n;
}

void NextLetterNumberText(long last, char *out)
{
    long next = last + 1;
    if (next > 999999 || next < 1) next = 1;
    std::snprintf(out, 11, "%06ld%4s", next, "");
}

int StoreLastLetterNumber(SysdirRec *row, int missing, const char *number)
{
    const int handle = FileHandle(TABLE_SYSDIR, kSlot);
    std::memset(row->key_value, 0, sizeof row->key_value);
    fieldtext::copy(row->key_value, number);
    if (missing) {
        fieldtext::copy(row->key_name, "CMLASTLETT");
        AWriteRow(handle, *row, 0);
    } else {
        ARewriteRow(handle, *row, 1);
    }
    const int status = *Geterrcode();
    {
        KeepStatus keep;
        dbi_unlock(handle, 0);
    }
    Seterrcode(status);
    return status;
}

long NextFreeLetterNumber(long last, char *out)
{
    // Every number taken: the first tried is given, and the write of its
    // letter is refused as a duplicate, rather than the search never ending.
    char first[16] = "";
    for (long tries = 0; tries < 999999; ++tries) {
        NextLetterNumberText(last, out);
        last = std::atol(out);
        if (!first[0]) fieldtext::copy(first, out);
        LetterRec found{};
        CmlettsX fx{};
        char k[FILE_KEY_LEN + 1];
        LetterRecKey1(k, out);
        if (!FindLetter(k, 1, 0, &found, &fx)) {
            Seterrcode(NOERROR);
            return last;
        }
    }
    std::memcpy(out, first, 11);
    Seterrcode(NOERROR);
    return std::atol(first);
}

int PreviewTermCharges(const LetterRunCall *call, int work_handle, double *charges)
{
    Run r;
    r.call = call;
    r.sl_mode = !IsDa0417Installed();
    r.currency = IsBaseCurrency(text(call->currency).c_str()) ? "" : text(call->currency, 3);
    r.work_handle = work_handle;
    std::vector<Term> terms;
    read_terms(text(call->term_document, 10), terms);
    Seterrcode(NOERROR);
    if (!plan(r, terms)) return 0;
    if (charges) *charges = r.charges;
    if (r.charges <= 0) return 1;
    // The order's charge lines, all of them or none.
    const std::string order = text(call->term_document, 10);
    int waits = 0;
    return RunWholeOrWait([&] { return ChargesToOrderLines(work_handle, order.c_str(), -1, call->decimals) != 0; },
                          [&] {
                              if (*Geterrcode() != LOCKED || ++waits > FileLockWaitLimit()) return false;
                              FileLockPause(1);
                              return true;
                          })
               ? 1
               : 0;
}

int TermChargesTotal(const LetterRunCall *call, double *total)
{
    if (total) *total = 0;
    std::string workdd = text(GetSysKeyText("WORKDD"));
    if (workdd.empty()) workdd = Get_wdname();
    Run r;
    r.work_path = fieldtext::printed("%s/ch%06d.t", workdd.c_str(), uniqueno());
    dbi_drop(r.work_path.c_str(), 0, 0);
    r.work_handle = LetterChargeWorkOpen(r.work_path.c_str());
    if (r.work_handle < 0) return 0;
    const int previewed = PreviewTermCharges(call, r.work_handle, nullptr);
    if (previewed && total) {
        LetterChargeWorkRec row{};
        char key[FILE_KEY_LEN + 1];
        LetterChargeWorkRecKey1(key, "");
        for (int mode = DBI_READ_F; AReadRow(r.work_handle, mode, key, 1, 0, row) >= 0; mode = DBI_READ_N)
            for (int s = 0; s < CHARGE_SLOTS; ++s)
                *total += numbered::number(row, &LetterChargeWorkRec::slot_amount_00, s);
    }
    drop_work_table(r);
    Seterrcode(NOERROR);
    return previewed;
}

int CmLettersFromInvoices(const LetterRunCall *call, LetterRunResult *result)
{
    if (result) *result = LetterRunResult{};
    const LetterRunCall &c = *call;
    Run r;
    r.call = call;
    r.sl_mode = !IsDa0417Installed();
    r.euro = !r.sl_mode && IsDa0659Installed() && IsDa0766Installed() && !IsBaseCurrency(text(c.currency).c_str());
    r.currency = IsBaseCurrency(text(c.currency).c_str()) ? "" : text(c.currency, 3);
    r.bank_code = text(c.bank_code, 2);
    if (r.bank_code.empty()) {
        char bank[32] = "";
        ReadSysKey("SLBANK", bank);
        r.bank_code = text(bank, 2);
    }
    {
        char value[32] = "";
        const std::string suffix =
            r.sl_mode ? (c.sl_category ? text(c.sl_category->method_code) : "") : text(c.pay_category);
        const std::string name = "CMSPOOL" + suffix;
        r.spool_on = !(ReadSysKey(name.c_str(), value) && text(value) == "NO");
    }
    Seterrcode(NOERROR);

    // The run's own charge work table, named for this process and dropped at
    // the end whatever happens, so that no run reads another's charges.
    std::string workdd = text(GetSysKeyText("WORKDD"));
    if (workdd.empty()) workdd = Get_wdname();
    r.work_path = fieldtext::printed("%s/ch%06d.t", workdd.c_str(), uniqueno());
    dbi_drop(r.work_path.c_str(), 0, 0);
    r.work_handle = LetterChargeWorkOpen(r.work_path.c_str());
    if (r.work_handle < 0) {
        KeepStatus keep;
        printlog(fmsg("letter_run_not_written", text(c.letter_document).c_str(), r.work_path.c_str(), kEnd), kEnd);
        r.work_path.clear();
        return 0;
    }

    r.spool_name = fieldtext::printed("pap%d.t", uniqueno());
    {
        if (SpoolOpenNamed('I', r.spool_name.c_str(), DBI_MODE_UPDATE) >= 0) SpoolFileHandle(LETTER_HANDLE_CLOSE, 0);
        else if (SpoolCreate(r.spool_name.c_str()) < 0) {
            KeepStatus keep;
            drop_work_table(r);
            aborterr(fmsg("temp_access_error", r.spool_name.c_str(), kEnd));
            return 0;
        }
    }
    Seterrcode(NOERROR);

    if (r.euro && !prepare_euro(r)) return 0;
    std::vector<Term> terms;
    read_terms(text(c.term_document, 10), terms);
    Seterrcode(NOERROR);
    if (!plan(r, terms)) {
        const int status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
        drop_work_table(r);
        SpoolDrop(r.spool_name.c_str());
        Seterrcode(status);
        return 0;
    }

    // The letters file stays open for the whole of the writing.
    const LetterHandleOpen letters(LetterFileHandle, DBI_MODE_UPDATE);
    int waits = 0;
    const bool kept = RunWholeOrWait([&] { return write_run(r); },
                                     [&] {
                                         if (r.exists || !r.failed.empty()) return false;
                                         if (r.held_flag) return CmWaitForSysKeyRow("CMLETTPOST", "CMLETTPOST_locked") != 0;
                                         if (r.held_number) return CmWaitForSysKeyRow("CMLASTLETT", "CMLASTLETT_locked") != 0;
                                         if (!r.busy) return false;
                                         if (waits == 0)
                                             printlog(fmsg("letter_run_busy", text(c.letter_document).c_str(), kEnd),
                                                      kEnd);
                                         if (++waits > FileLockWaitLimit()) return false;
                                         FileLockPause(1);
                                         return true;
                                     });
    if (!kept) {
        const int status = r.exists ? DUPLICATE : *Geterrcode() < 0 ? *Geterrcode() : ERROR;
        {
            KeepStatus keep;
            if (r.exists)
                printlog(fmsg("letters_exist", text(c.customer).c_str(), text(c.letter_document).c_str(), kEnd), kEnd);
            else
                printlog(fmsg("letter_run_not_written", text(c.letter_document).c_str(),
                              (r.failed.empty() ? std::string("busy") : r.failed).c_str(), kEnd),
                         kEnd);
        }
        drop_work_table(r);
        SpoolDrop(r.spool_name.c_str());
        Seterrcode(status);
        return 0;
    }

    // A charge invoice asks, prints and posts: after the letters are kept.
    if (r.charges > 0 && text(c.kind) == "FUNC2" && c.customer && r.work_handle >= 0) {
        SlcustRec customer{};
        fieldtext::copy(customer.account, text(c.customer).c_str());
        ChargeInvoiceCall ci{};
        ci.work_handle = r.work_handle;
        ci.customer = &customer;
        ci.base_date = c.base_date;
        ci.pay_category = c.pay_category;
        ci.charge_total = r.charges;
        ci.letter_document = c.letter_document;
        ci.pay_type_filter = "";
        ci.due_date = r.letters.front().due_date.c_str();
        char batch[16] = "";
        RaiseChargeInvoice(&ci, 1, batch);
        if (ci.work_handle == 0) r.work_handle = -1;
    }
    drop_work_table(r);
    if (result) {
        result->letters = (int)r.letters.size();
        result->unspooled = r.unspooled;
        result->charges = r.charges;
        fieldtext::copy(result->spool_name, r.spool_name.c_str());
        fieldtext::copy(result->first_letter, r.numbers.front().c_str());
        fieldtext::copy(result->last_letter, r.numbers.back().c_str());
    }
    Seterrcode(NOERROR);
    return (int)r.letters.size();
}

} // extern "C"
