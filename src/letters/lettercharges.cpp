// The charges of payment letters gathered per payment type in a run's work
// table, and the charge invoice that bills them: its number and its pages,
// written whole or not at all.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "lettercharges.h"
#include "lettertables.h"
#include "paycats.h"
#include "calendar.h"
#include "nlrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

constexpr int kSlot = 2;  // the update slot of the tables written here

std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

bool euro_conditions(const std::string &currency)
{
    return IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed() && !currency.empty();
}

// One charge line of a charge row.
struct ChargeLine {
    const char *description, *account, *kind, *base, *vat;
    double value;
};

ChargeLine charge_line(const CmChargeRec &c, int i)
{
    const char *desc[CHARGE_LINES] = {c.line_desc_0, c.line_desc_1, c.line_desc_2, c.line_desc_3, c.line_desc_4,
                                      c.line_desc_5, c.line_desc_6, c.line_desc_7, c.line_desc_8, c.line_desc_9};
    const char *account[CHARGE_LINES] = {c.line_account_0, c.line_account_1, c.line_account_2, c.line_account_3,
                                         c.line_account_4, c.line_account_5, c.line_account_6, c.line_account_7,
                                         c.line_account_8, c.line_account_9};
    const char *kind[CHARGE_LINES] = {c.line_kind_0, c.line_kind_1, c.line_kind_2, c.line_kind_3, c.line_kind_4,
                                      c.line_kind_5, c.line_kind_6, c.line_kind_7, c.line_kind_8, c.line_kind_9};
    const char *base[CHARGE_LINES] = {c.line_base_0, c.line_base_1, c.line_base_2, c.line_base_3, c.line_base_4,
                                      c.line_base_5, c.line_base_6, c.line_base_7, c.line_base_8, c.line_base_9};
    const char *vat[CHARGE_LINES] = {c.line_vat_0, c.line_vat_1, c.line_vat_2, c.line_vat_3, c.line_vat_4,
                                     c.line_vat_5, c.line_vat_6, c.line_vat_7, c.line_vat_8, c.line_vat_9};
    const double value[CHARGE_LINES] = {c.line_value_0, c.line_value_1, c.line_value_2, c.line_value_3,
                                        c.line_value_4, c.line_value_5, c.line_value_6, c.line_value_7,
                                        c.line_value_8, c.line_value_9};
    return {desc[i], account[i], kind[i], base[i], vat[i], value[i]};
}

bool read_vat(const char *code, CevatRec &row)
{
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, code);
    return FileReadRow(TABLE_CEVAT, 1, 'D', 1, key, 0, row) != 0;
}

std::string nominal_description(const char *account)
{
    NlmastRec row{};
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, account);
    KeepStatus keep;
    if (FileHandle(TABLE_NLMAST, 1) < 0 || !FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, row)) return "";
    return text(row.description);
}

// The work row of key: read with lock, made (key only) when missing.
bool work_row_locked(int handle, const std::string &key_text, LetterChargeWorkRec &row)
{
    char key[FILE_KEY_LEN + 1];
    LetterChargeWorkRecKey1(key, key_text.c_str());
    if (AReadRow(handle, DBI_READ_D, key, 1, 1, row) >= 0) return true;
    if (*Geterrcode() == LOCKED) return false;
    row = LetterChargeWorkRec{};
    fieldtext::copy(row.payment_type, key_text.c_str());
    if (AWriteRow(handle, row, 0) < 0) return false;
    LetterChargeWorkRecKey1(key, key_text.c_str());
    return AReadRow(handle, DBI_READ_D, key, 1, 1, row) >= 0;
}

// Adds the charges of amount under the charge code to the work row of key.
int add_charges(double amount, int decimals, const std::string &charge_code, const std::string &row_key,
                int work_handle, double *charge_out, const char *currency)
{
    if (charge_code.empty()) return 0;
    if (FileHandle(TABLE_CMCHARGE, 1) < 0) {
        KeepStatus keep;
        fpopmsg("charge_file_not_open", FileName(TABLE_CMCHARGE), (const char *)nullptr);
        return 0;
    }
    if (FileHandle(TABLE_CEVAT, 1) < 0) {
        KeepStatus keep;
        fpopmsg("vat_file_not_open", FileName(TABLE_CEVAT), (const char *)nullptr);
        return 0;
    }
    CmChargeRec charge{};
    if (!ReadCharge(charge_code.c_str(), 0, &charge)) {
        KeepStatus keep;
        fpopmsg("charge_not_found", charge_code.c_str(), (const char *)nullptr);
        return 0;
    }
    LetterChargeWorkRec work{};
    if (!work_row_locked(work_handle, row_key, work)) return 0;
    const double charges = ComputeChargeLines(amount, decimals, &charge, &work, currency);
    const bool written = ARewriteRow(work_handle, work, 0) >= 0;
    {
        KeepStatus keep;
        dbi_unlock(work_handle, 0);
    }
    if (!written) return 0;
    if (charge_out) *charge_out += charges;
    return 1;
}

// One line of a charge invoice: a slot of a work row.
struct InvoiceLine {
    std::string account, description, kind, vat;
    double amount = 0;
};

// The rows of the work table the invoice takes: the filter's row, or all.
std::vector<LetterChargeWorkRec> work_rows(int handle, const std::string &filter)
{
    std::vector<LetterChargeWorkRec> rows;
    LetterChargeWorkRec row{};
    char key[FILE_KEY_LEN + 1];
    if (!filter.empty()) {
        LetterChargeWorkRecKey1(key, filter.substr(0, std::min<size_t>(2, filter.size())).c_str());
        if (AReadRow(handle, DBI_READ_D, key, 1, 0, row) >= 0) rows.push_back(row);
        return rows;
    }
    LetterChargeWorkRecKey1(key, "");
    AReadRow(handle, DBI_READ_D, key, 1, 0, row);
    LetterChargeWorkRecKey1(key, "");
    while (AReadRow(handle, DBI_READ_N, key, 1, 0, row) >= 0) rows.push_back(row);
    Seterrcode(NOERROR);
    return rows;
}

char *invoice_account(SlinvRec &p, int k)
{
    char *f[CHARGE_INVOICE_LINES] = {p.nl_code_0, p.nl_code_1, p.nl_code_2, p.nl_code_3, p.nl_code_4,
                                     p.nl_code_5, p.nl_code_6, p.nl_code_7, p.nl_code_8, p.nl_code_9};
    return f[k];
}
char *invoice_description(SlinvRec &p, int k)
{
    char *f[CHARGE_INVOICE_LINES] = {p.nl_desc_0, p.nl_desc_1, p.nl_desc_2, p.nl_desc_3, p.nl_desc_4,
                                     p.nl_desc_5, p.nl_desc_6, p.nl_desc_7, p.nl_desc_8, p.nl_desc_9};
    return f[k];
}
char *invoice_kind(SlinvRec &p, int k)
{
    char *f[CHARGE_INVOICE_LINES] = {p.goods_vat_0, p.goods_vat_1, p.goods_vat_2, p.goods_vat_3, p.goods_vat_4,
                                     p.goods_vat_5, p.goods_vat_6, p.goods_vat_7, p.goods_vat_8, p.goods_vat_9};
    return f[k];
}
char *invoice_vat(SlinvRec &p, int k)
{
    char *f[CHARGE_INVOICE_LINES] = {p.vat_code_0, p.vat_code_1, p.vat_code_2, p.vat_code_3, p.vat_code_4,
                                     p.vat_code_5, p.vat_code_6, p.vat_code_7, p.vat_code_8, p.vat_code_9};
    return f[k];
}
double *invoice_foreign(SlinvRec &p, int k)
{
    double *f[CHARGE_INVOICE_LINES] = {&p.foreign_value_0, &p.foreign_value_1, &p.foreign_value_2,
                                       &p.foreign_value_3, &p.foreign_value_4, &p.foreign_value_5,
                                       &p.foreign_value_6, &p.foreign_value_7, &p.foreign_value_8,
                                       &p.foreign_value_9};
    return f[k];
}
double *invoice_value(SlinvRec &p, int k)
{
    double *f[CHARGE_INVOICE_LINES] = {&p.value_0, &p.value_1, &p.value_2, &p.value_3, &p.value_4,
                                       &p.value_5, &p.value_6, &p.value_7, &p.value_8, &p.value_9};
    return f[k];
}

// A test's crash (test-only, ORDFEED_TEST_KILL_CHARGE_INVOICE_AFTER): the
// process ends without a word once that many pages are written in the open
// transaction.
void test_kill_point(size_t written)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_CHARGE_INVOICE_AFTER");
    if (at && *at && std::to_string(written) == at) raise(SIGKILL);
}

} // namespace

extern "C" {

char *ChargeSlotAccount(LetterChargeWorkRec *r, int s)
{
    char *f[CHARGE_SLOTS] = {r->slot_account_00, r->slot_account_01, r->slot_account_02, r->slot_account_03,
                             r->slot_account_04, r->slot_account_05, r->slot_account_06, r->slot_account_07,
                             r->slot_account_08, r->slot_account_09, r->slot_account_10, r->slot_account_11,
                             r->slot_account_12, r->slot_account_13, r->slot_account_14, r->slot_account_15,
                             r->slot_account_16, r->slot_account_17, r->slot_account_18, r->slot_account_19};
    return f[s];
}

char *ChargeSlotDescription(LetterChargeWorkRec *r, int s)
{
    char *f[CHARGE_SLOTS] = {r->slot_desc_00, r->slot_desc_01, r->slot_desc_02, r->slot_desc_03, r->slot_desc_04,
                             r->slot_desc_05, r->slot_desc_06, r->slot_desc_07, r->slot_desc_08, r->slot_desc_09,
                             r->slot_desc_10, r->slot_desc_11, r->slot_desc_12, r->slot_desc_13, r->slot_desc_14,
                             r->slot_desc_15, r->slot_desc_16, r->slot_desc_17, r->slot_desc_18, r->slot_desc_19};
    return f[s];
}

double *ChargeSlotAmount(LetterChargeWorkRec *r, int s)
{
    double *f[CHARGE_SLOTS] = {&r->slot_amount_00, &r->slot_amount_01, &r->slot_amount_02, &r->slot_amount_03,
                               &r->slot_amount_04, &r->slot_amount_05, &r->slot_amount_06, &r->slot_amount_07,
                               &r->slot_amount_08, &r->slot_amount_09, &r->slot_amount_10, &r->slot_amount_11,
                               &r->slot_amount_12, &r->slot_amount_13, &r->slot_amount_14, &r->slot_amount_15,
                               &r->slot_amount_16, &r->slot_amount_17, &r->slot_amount_18, &r->slot_amount_19};
    return f[s];
}

char *ChargeSlotKind(LetterChargeWorkRec *r, int s)
{
    char *f[CHARGE_SLOTS] = {r->slot_kind_00, r->slot_kind_01, r->slot_kind_02, r->slot_kind_03, r->slot_kind_04,
                             r->slot_kind_05, r->slot_kind_06, r->slot_kind_07, r->slot_kind_08, r->slot_kind_09,
                             r->slot_kind_10, r->slot_kind_11, r->slot_kind_12, r->slot_kind_13, r->slot_kind_14,
                             r->slot_kind_15, r->slot_kind_16, r->slot_kind_17, r->slot_kind_18, r->slot_kind_19};
    return f[s];
}

char *ChargeSlotVat(LetterChargeWorkRec *r, int s)
{
    char *f[CHARGE_SLOTS] = {r->slot_vat_00, r->slot_vat_01, r->slot_vat_02, r->slot_vat_03, r->slot_vat_04,
                             r->slot_vat_05, r->slot_vat_06, r->slot_vat_07, r->slot_vat_08, r->slot_vat_09,
                             r->slot_vat_10, r->slot_vat_11, r->slot_vat_12, r->slot_vat_13, r->slot_vat_14,
                             r->slot_vat_15, r->slot_vat_16, r->slot_vat_17, r->slot_vat_18, r->slot_vat_19};
    return f[s];
}

int ChargeSlotsInUse(LetterChargeWorkRec *row)
{
    int n = 0;
    while (n < CHARGE_SLOTS && !fieldtext::blank(ChargeSlotAccount(row, n)) && *ChargeSlotAmount(row, n) > 0) ++n;
    return n;
}

int LetterChargeWorkOpen(const char *path)
{
    int handle = dbi_genopen(path, "letter_charge_work", DBI_MODE_UPDATE, 0, 1);
    if (handle >= 0) return handle;
    const int status = dbi_gencreate(path, "letter_charge_work", 0, sizeof(LetterChargeWorkRec), 0, 0, 0,
                                     LCHGWK_KEY1_LEN, 0, 0);
    if (status < 0) return status;
    return dbi_genopen(path, "letter_charge_work", DBI_MODE_UPDATE, 0, 1);
}

int ReadCharge(const char *code, int lock, CmChargeRec *row)
{
    char key[FILE_KEY_LEN + 1];
    CmChargeRecKey1(key, code ? code : "");
    return FileReadRow(TABLE_CMCHARGE, 1, 'D', 1, key, lock, *row) && *Geterrcode() >= 0 ? 1 : 0;
}

double ComputeChargeLines(double amount, int decimals, const CmChargeRec *charge, LetterChargeWorkRec *work,
                          const char *currency)
{
    // The slots start again at 0 on every call, so that every amount charged
    // with the same payment type adds into the same slots.
    int s = 0;
    double running = 0;
    CurrConversion *conv = CurrSharedConversion();
    const std::string cur = IsBaseCurrency(text(currency).c_str()) ? "" : text(currency);
    for (int i = 0; i < CHARGE_LINES && s < CHARGE_SLOTS; ++i) {
        const ChargeLine line = charge_line(*charge, i);
        if (fieldtext::blank(line.kind) || line.value <= 0) continue;
        double value;
        if (std::toupper(static_cast<unsigned char>(line.kind[0])) == 'V') {
            value = line.value;
            if (euro_conditions(cur)) value = CurrConvertBack(value, conv, -1);
        } else {
            const bool alone = std::tolower(static_cast<unsigned char>(line.base[0])) == 'n';
            value = line.value / 100.0 * (alone ? amount : amount + running);
        }
        value = voskround(value, decimals);
        fieldtext::copy(ChargeSlotAccount(work, s), sizeof work->slot_account_00, line.account);
        fieldtext::copy(ChargeSlotDescription(work, s), sizeof work->slot_desc_00, line.description);
        *ChargeSlotAmount(work, s) += value;
        fieldtext::copy(ChargeSlotKind(work, s), sizeof work->slot_kind_00, "G");
        fieldtext::copy(ChargeSlotVat(work, s), sizeof work->slot_vat_00, line.vat);
        running += value;
        ++s;

        CevatRec vat{};
        if (!read_vat(line.vat, vat)) {
            // No VAT slot: an empty one would end every reader's walk there
            // and drop the lines after it.
            printlog(fmsg("charge_vat_missing", text(charge->charge_code).c_str(), text(line.vat).c_str(), 0));
            continue;
        }
        if (vat.rate <= 0 || s >= CHARGE_SLOTS) continue;
        const double tax = voskround(vat.rate / 100.0 * value, decimals);
        fieldtext::copy(ChargeSlotAccount(work, s), sizeof work->slot_account_00, vat.vat_account);
        fieldtext::copy(ChargeSlotDescription(work, s), sizeof work->slot_desc_00,
                        nominal_description(vat.vat_account).c_str());
        *ChargeSlotAmount(work, s) += tax;
        fieldtext::copy(ChargeSlotKind(work, s), sizeof work->slot_kind_00, "V");
        fieldtext::copy(ChargeSlotVat(work, s), sizeof work->slot_vat_00, line.vat);
        running += tax;
        ++s;
    }
    return running;
}

int AddLetterCharges(double amount, const CmPayTypeRec *pay_type, int work_handle, int decimals, double *charge_out,
                     const char *currency)
{
    return add_charges(amount, decimals, text(pay_type->charge_code), text(pay_type->pay_type_code), work_handle,
                       charge_out, currency);
}

int AddChargeByCode(double amount, int decimals, const char *charge_code, int work_handle, double *charge_out,
                    const char *currency)
{
    const std::string code = text(charge_code);
    return add_charges(amount, decimals, code, code.substr(0, std::min<size_t>(2, code.size())), work_handle,
                       charge_out, currency);
}

int NextChargeInvoiceNumber(char *number)
{
    // The key that holds the last number: OPLASTINV while it is set,
    // OPLASTORD otherwise; read and rewritten under its row lock.
    const char *name = "OPLASTORD";
    char value[32] = "";
    if (ReadSysKey("OPLASTINV", value) && !fieldtext::blank(value)) name = "OPLASTINV";
    SysdirRec row{};
    if (!FileReadForUpdate(TABLE_SYSDIR, kSlot, name, &row, nullptr, LOCK_WAIT_BOUNDED, 0)) return 0;
    const std::string last = text(row.key_value);
    double next = (last.empty() ? 0 : std::atof(last.c_str())) + 1;
    if (next > 999999) next = 1;
    const std::string stored = fieldtext::printed("%06.0f", next);
    fieldtext::copy(row.key_value, stored.c_str());
    const bool ok = FileRewriteRow(TABLE_SYSDIR, kSlot, row) && *Geterrcode() >= 0;
    {
        KeepStatus keep;
        dbi_unlock(FileHandle(TABLE_SYSDIR, kSlot), 0);
    }
    if (!ok) return 0;
    std::snprintf(number, 11, "OP/I%s", stored.c_str());
    return 1;
}

int WriteChargeInvoice(const ChargeInvoiceCall *call, char *number, int *pages, double *included)
{
    const ChargeInvoiceCall &c = *call;
    const std::string customer = text(c.customer->account);
    const std::string currency = IsBaseCurrency(text(c.customer->currency, 3).c_str())
                                     ? ""
                                     : text(c.customer->currency, 3);
    const bool euro = euro_conditions(currency);
    CurrConversion *conv = CurrSharedConversion();
    const int base_decimals = CurrDecimals(BaseCurrency());

    // The lines, and the charges the letters already carry: every slot of a
    // row whose payment type includes its charges in the letters.
    std::vector<InvoiceLine> lines;
    double included_total = 0;
    {
        const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
        for (LetterChargeWorkRec &row : work_rows(c.work_handle, text(c.pay_type_filter))) {
            CmPayTypeRec type{};
            if (ReadPaymentType(text(row.payment_type).c_str(), 0, &type) && type.charge_inclusion[0] == 'I')
                for (int s = 0; s < CHARGE_SLOTS; ++s) included_total += *ChargeSlotAmount(&row, s);
            const int used = ChargeSlotsInUse(&row);
            for (int s = 0; s < used; ++s)
                lines.push_back({text(ChargeSlotAccount(&row, s)), text(ChargeSlotDescription(&row, s)),
                                 text(ChargeSlotKind(&row, s)), text(ChargeSlotVat(&row, s)),
                                 *ChargeSlotAmount(&row, s)});
        }
    }
    Seterrcode(NOERROR);

    // The pages, ten lines each; in the euro case the converted lines add up
    // to the converted invoice, the difference on the largest line.
    const size_t page_count = std::max<size_t>(1, (lines.size() + CHARGE_INVOICE_LINES - 1) / CHARGE_INVOICE_LINES);
    std::vector<SlinvRec> page_rows(page_count);
    std::vector<SlinvX> page_exts(page_count);
    const std::string batch = text(GetSysKeyText("OPIBATCH")).substr(0, 6);
    const std::string date = text(c.base_date);
    char period[8] = "", year[8] = "";
    CalendarPeriodOfDate(date.c_str(), period, year);
    double amount = c.charge_total, converted_total = 0, largest = -1;
    size_t largest_at = 0;
    if (euro) amount = voskround(CurrConvert(c.charge_total, conv, -1), base_decimals);
    for (size_t pg = 0; pg < page_count; ++pg) {
        SlinvRec &p = page_rows[pg];
        SlinvX &x = page_exts[pg];
        fieldtext::fill(p.batch_no, batch.c_str());
        fieldtext::fill(p.customer, customer.c_str());
        p.filler_1[0] = '/';
        fieldtext::copy(p.page_no, fieldtext::printed("%03d", (int)pg + 1).c_str());
        fieldtext::copy(p.invoice_date, date.c_str());
        fieldtext::copy(p.due_date, text(c.due_date).c_str());
        fieldtext::copy(p.cust_name, text(c.customer->name).c_str());
        fieldtext::copy(p.currency, currency.c_str());
        p.exchange_rate = 1.0;
        p.foreign_amount = c.charge_total;
        p.amount = amount;
        p.vat_total = 0;
        p.discount = 0;
        fieldtext::copy(p.posting_ind, "n");
        fieldtext::copy(p.eff_date, date.c_str());
        fieldtext::copy(p.period, text(period).c_str());
        fieldtext::copy(p.year, text(year).c_str());
        fieldtext::copy(x.payment_category, text(c.pay_category).c_str());
        x.exrate1 = euro ? conv->exchange_rate1 : 1.0;
        x.exrate2 = euro ? conv->exchange_rate2 : 0.0;
        fieldtext::copy(x.exop1, euro ? conv->operator1 : "*");
        fieldtext::copy(x.exop2, euro ? conv->operator2 : "");
        for (int k = 0; k < CHARGE_INVOICE_LINES; ++k) {
            const size_t at = pg * CHARGE_INVOICE_LINES + (size_t)k;
            if (at >= lines.size()) break;
            const InvoiceLine &l = lines[at];
            fieldtext::copy(invoice_account(p, k), sizeof p.nl_code_0, l.account.c_str());
            fieldtext::copy(invoice_description(p, k), sizeof p.nl_desc_0, l.description.c_str());
            fieldtext::copy(invoice_kind(p, k), sizeof p.goods_vat_0, l.kind.c_str());
            fieldtext::copy(invoice_vat(p, k), sizeof p.vat_code_0, l.vat.c_str());
            *invoice_foreign(p, k) = l.amount;
            double value = l.amount;
            if (euro) {
                value = voskround(CurrConvert(l.amount, conv, -1), base_decimals);
                converted_total += value;
                if (l.amount > largest) {
                    largest = l.amount;
                    largest_at = at;
                }
            }
            *invoice_value(p, k) = value;
        }
    }
    if (euro && !lines.empty() && voskround(amount - converted_total, base_decimals) != 0) {
        SlinvRec &p = page_rows[largest_at / CHARGE_INVOICE_LINES];
        double *value = invoice_value(p, (int)(largest_at % CHARGE_INVOICE_LINES));
        *value = voskround(*value + amount - converted_total, base_decimals);
    }

    // The number and every page in one transaction: a kill or a failed write
    // leaves neither a page nor a number taken.
    std::string invoice_no;
    bool busy = false;
    auto write = [&]() -> bool {
        busy = false;
        char no[16] = "";
        if (!NextChargeInvoiceNumber(no)) {
            busy = *Geterrcode() == LOCKED;
            return false;
        }
        invoice_no = no;
        for (size_t pg = 0; pg < page_count; ++pg) {
            fieldtext::fill(page_rows[pg].invoice_no, invoice_no.c_str());
            SelectExtensions(TABLE_SLINV, -1);
            if (!FileWriteX(TABLE_SLINV, kSlot, -1, &page_rows[pg], &page_exts[pg], 0, sizeof page_rows[pg],
                            sizeof page_exts[pg])) {
                busy = *Geterrcode() == LOCKED;
                return false;
            }
            test_kill_point(pg + 1);
        }
        return true;
    };
    int waits = 0;
    const bool kept = RunWholeOrWait(write, [&] {
        if (!busy) return false;
        if (++waits > FileLockWaitLimit()) return false;
        FileLockPause(1);
        return true;
    });
    if (!kept) {
        const int status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
        printlog(fmsg("charge_invoice_not_written", customer.c_str(), ErrcodeName(status), 0));
        Seterrcode(status);
        return 0;
    }
    if (number) std::snprintf(number, 11, "%s", invoice_no.c_str());
    if (pages) *pages = (int)page_count;
    if (included) *included = included_total;
    return 1;
}

} // extern "C"
