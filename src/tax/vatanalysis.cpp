// VAT analysis of ledger cash postings: the keyed lists of a posting run,
// and the share of an invoice's VAT that a payment settles.
//
// A payment is spread over the invoice's VAT codes by their gross, each
// share rounded as a running total so that the shares add up to the rounded
// payment; the VAT in each share goes to the payment list and, as a line of
// its own, to the VAT register.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "generic.h"
#include "korel.h"
#include "linkedlist.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "vat.h"
#include "vatanalysis.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

// The lengths follow the widths in the key formats: 3 + 16 + 4 + 2 + 10 + 8 + 1 = 44 for payments
// and 10 + 3 + 1 = 14 for code totals. The analysis key prints 47 characters and its terminator
// makes 48. A format and its length must change together, or the lists compare the wrong stretch.
constexpr int kAnalysisKey = 48;
constexpr int kPaymentKey = 44;
constexpr int kCodeTotalsKey = 14;
constexpr int kRegisterSlot = 3;

// Set on entry to VatDocumentGross and VatAnalysePosting. The register helpers below read it, so
// another entry point that uses them must set it first.
bool g_da0370 = false;

std::string text(const char *s) { return s ? s : ""; }

// Fixed-width key text of printf pieces, copied into the entry's start.
void put_key(void *entry, const std::string &key) { std::memcpy(entry, key.c_str(), key.size() + 1); }

// A null value clears the field.
void set(char *field, size_t size, const char *value) { fieldtext::copy(field, size, value ? value : ""); }

void create_list(LinkedList *list, int size, int key_length) { ListCreateUnique(list, size, key_length); }

bool analysis_in_use() { return IsNlInstalled() && IsNlDa1169InUse(); }

template <typename Entry>
void copy_codes(Entry &e, const VatAnalysisCodes *codes)
{
    const VatAnalysisCodes none{};
    // Missing codes, or analysis not in use, are replaced by an empty set, so the five fields are
    // always written.
    const VatAnalysisCodes &c = codes && analysis_in_use() ? *codes : none;
    set(e.analysis1, sizeof e.analysis1, c.code[0]);
    set(e.analysis2, sizeof e.analysis2, c.code[1]);
    set(e.analysis3, sizeof e.analysis3, c.code[2]);
    set(e.analysis4, sizeof e.analysis4, c.code[3]);
    set(e.analysis5, sizeof e.analysis5, c.code[4]);
}

// An entry carries a raw copy of the shared conversion from the moment it was added. The Next
// calls copy it back, so the rates in force then belong to the entry just read.
void copy_block_in(char *block) { std::memcpy(block, CurrSharedConversion(), VAT_CURRENCY_BLOCK); }
void copy_block_out(const char *block) { std::memcpy(CurrSharedConversion(), block, VAT_CURRENCY_BLOCK); }

// Reads the next entry of a list; from its start when first is set.
template <typename Entry>
bool next_entry(int first, LinkedList *list, Entry *entry)
{
    // The keyed read with an empty text only sets the position. Its result is not looked at, and
    // the read after it fills the entry.
    if (first) {
        char empty[LIST_MAX_KEYLEN + 1] = "";
        ListRead(list, 'D', 0, empty, entry);
    }
    // ListRead answers -1 when it has read an entry.
    return ListRead(list, 'N', 0, nullptr, entry) == -1;
}

// ---- the invoice's register rows ----

// The rows of an invoice reference, in memory form, from the register the
// company keeps (the registers table while DA0370 is on, else the single
// one). The reference is matched on its place in the primary key.
std::vector<CevatrgRec> register_rows(const char *reference)
{
    std::vector<CevatrgRec> rows;
    const int table = g_da0370 ? TABLE_CEVATRG : TABLE_CEVATREG;
    const int handle = FileHandle(table, kRegisterSlot);
    // Without a handle, as after a filter that fails, the caller gets no rows and sees the same as
    // for an unknown reference.
    if (handle < 0) return rows;
    const std::string wanted = fieldtext::trimmed(reference ? reference : "", 10);
    // SQL counts characters from 1, so this takes characters 21 to 30 of the key. The reference
    // passes through DBStringToSQL before it goes between the quotes.
    const std::string where = "rtrim(substr(key_text, 21, 10)) = '" +
                              std::string(DBStringToSQL(wanted.c_str(), static_cast<int>(wanted.size()))) + "'";
    if (DBFilter(handle, where.c_str()) < 0) return rows;
    char key[FILE_KEY_LEN + 1] = "";
    // The first read uses mode F and the later ones N; the loop ends at the first read that gives
    // no row.
    for (char mode = 'F';; mode = 'N') {
        CevatrgRec line;
        if (g_da0370) {
            CevatrgRow row{};
            CevatrgX x{};
            SelectExtensions(table, -1);
            if (!FileReadX(table, kRegisterSlot, handle, mode, 1, key, 0, &row, &x, 0, sizeof row, sizeof x)) break;
            CevatrgRowToLine(&line, &row, &x);
            // These two fields are set from the stored row once the conversion is done, so they
            // hold its values whatever the conversion put there.
            line.nonrecov = row.nonrecov;
            line.fullvattran = row.fullvattran;
        } else {
            CevatregRow row{};
            if (!FileReadHandle(table, handle, mode, 1, key, 0, &row, 0, 0)) break;
            CevatregRowToLine(&line, &row);
        }
        // Checked again on the converted line, so only an exact match of the trimmed reference is
        // kept.
        if (fieldtext::trimmed(line.tranno, 10) == wanted) rows.push_back(line);
    }
    // The filter belongs to the handle and is lifted before returning, or later reads through it
    // would still see this invoice alone.
    DBFilter(handle, "");
    return rows;
}

// A row with a net of 100, a vattran of 15 and a fullvattran of 20 has a gross of 120 while DA0370
// is on and 115 otherwise.
double row_gross(const CevatrgRec &r) { return r.nettran + (g_da0370 ? r.fullvattran : r.vattran); }

bool substitute_type(const CevatrgRec &r) { return r.vattype[0] == 'S' || (r.vattype[0] == 'C' && IsDa0483Installed()); }

// ---- one payment ----

struct Totals {
    // Sums over the invoice's matching rows. t1 is the gross over which the payment is spread; t2
    // adds the nonrecov amounts of purchases while DA0370 is on; t3 is the net, gathered only for
    // the flag C. purchase_share divides by t2 or t3.
    double t1 = 0, t2 = 0, t3 = 0;
};

double divided(double amount, double by) { return by == 0.0 ? 0.0 : amount / by; }

// The base value of a VAT amount.
double base_of(double vat, double rate, int base_decimals)
{
    // The shared conversion takes the place of the rate passed in. Without it the amount is
    // divided: a VAT of 20 at a rate of 4 gives 5, and a rate of zero counts as 1.
    if (IsDa0659Installed()) return CurrConvert(vat, CurrSharedConversion(), base_decimals);
    return voskround(vat / (rate == 0.0 ? 1.0 : rate), base_decimals);
}

std::string kind_flag(const VatPosting &p, bool purchase)
{
    // A blank is for sales and for purchases outside this settlement. The flag goes into the list
    // keys, so C and N entries are summed apart.
    if (!purchase || !IsPoClawVatSettlement()) return " ";
    return text(p.line_kind) == "C" ? "C" : "N";
}

void add_code_totals(LinkedList *code_totals, const VatPosting &p, const CevatrgRec &r, const std::string &flag,
                     bool purchase)
{
    VatCodeTotalsEntry e{};
    const std::string key = fieldtext::printed("%-10.10s%-3.3s%-1.1s", text(p.reference).c_str(), r.vatcode, flag.c_str());
    char k[LIST_MAX_KEYLEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    // The same gross for every row of a code, the first one and the others.
    const double nonrec = purchase && g_da0370 ? r.nonrecov : 0.0;
    // Rows of the same reference, code and flag gather in one entry; the rate stays that of the
    // first row.
    if (ListRead(code_totals, 'D', 0, k, &e) == -1) {
        e.gross += row_gross(r);
        e.net += r.nettran;
        e.nonrec += nonrec;
        ListRewrite(code_totals, &e);
        return;
    }
    std::memset(&e, 0, sizeof e);
    // The key is written with its terminator, one byte past its own length, so it goes in before
    // the other fields are set.
    put_key(&e, key);
    e.gross = row_gross(r);
    e.net = r.nettran;
    e.rate = r.vatrate;
    e.nonrec = nonrec;
    ListWrite(code_totals, &e);
}

// What one VAT code gets of the payment, in the payment's currency and in base currency.
struct Share {
    double vat = 0, vat_base = 0, net = 0, net_base = 0;
};

Share purchase_share(const VatPosting &p, const VatCodeTotalsEntry &e, const Totals &t, double s, double b,
                     const std::string &flag)
{
    // By default the whole share is net, which is how a code with a zero rate leaves. As an
    // example, a payment of 60 on a gross of 120, with a net of 100 at 20 percent, gives a VAT of
    // -(60 / 120 * 0.20 * 100) = -10.
    Share sh{0, 0, s, b};
    const double r = e.rate, n = e.net, u = e.nonrec;
    if (r == 0.0) return sh;
    // A C payment is measured against the net of the invoice, the others against its gross.
    const double total = flag == "C" ? t.t3 : t.t2;
    // A code with no net carries no VAT of its own to share.
    if (n != 0.0 && total != 0.0)
        sh.vat = -voskround((p.amount / total) * ((r - u * 100.0 / n) / 100.0) * n, p.decimals);
    sh.vat_base = base_of(sh.vat, p.exchange_rate, p.base_decimals);
    // For C the net keeps the whole share. Otherwise the VAT, which has the opposite sign to the
    // payment, is added and so lowers it: in the example 60 - 10 = 50.
    if (flag == "C") {
        sh.net = voskround(s, p.decimals);
        sh.net_base = voskround(b, p.base_decimals);
    } else {
        sh.net = voskround(s + sh.vat, p.decimals);
        sh.net_base = voskround(b + sh.vat_base, p.base_decimals);
    }
    return sh;
}

Share sales_share(const VatPosting &p, const VatCodeTotalsEntry &e, const Totals &t, double s, double b)
{
    Share sh{0, 0, s, b};
    const double gross = e.gross, r = e.rate;
    // Works from what stays unpaid, so that a full payment settles exactly the invoice's own VAT.
    // For a gross of 120, a net of 100, 20 percent and a payment of 60, q is 60 and still holds a
    // VAT of 10, so 20 - 10 = 10 is settled. With 120 paid, q is 0 and all 20 is settled.
    const double q = gross - std::fabs(p.amount) * divided(gross, t.t1);
    const double invoice_vat = gross - e.net;
    // A rate of -100 would divide by zero and is taken to leave no VAT.
    const double left = r + 100.0 == 0.0 ? 0.0 : q - q * 100.0 / (r + 100.0);
    // A code whose VAT rounds to nothing at two places keeps the whole share as net.
    if (voskround(invoice_vat, 2) == 0.0) return sh;
    sh.vat = voskround(invoice_vat - left, p.decimals);
    // The sum above used the payment without its sign, which is put back here so that a refund
    // gives negative VAT.
    if (p.amount < 0) sh.vat = -sh.vat;
    sh.vat_base = base_of(sh.vat, p.exchange_rate, p.base_decimals);
    sh.net = voskround(s - sh.vat, p.decimals);
    sh.net_base = voskround(b - sh.vat_base, p.base_decimals);
    return sh;
}

void add_payment(LinkedList *payments, const VatPosting &p, const std::string &account, const std::string &flag,
                 const Share &sh, const CevatRec &code, bool purchase)
{
    // The two ledgers fill the reference in the key differently: purchases with the transaction
    // item, sales with the invoice reference.
    const std::string reference = purchase ? text(p.trans_item) : text(p.reference);
    const std::string key = fieldtext::printed("%-3.3s%-16.16s%-4.4s%-2.2s%-10.10s%-8.8s%-1.1s", text(p.currency).c_str(),
                                               account.c_str(), text(p.year).c_str(), text(p.period).c_str(),
                                               reference.c_str(), text(p.customer).c_str(), flag.c_str());
    char k[LIST_MAX_KEYLEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    VatPaymentEntry e{};
    // An entry that exists only grows in its two amounts. Its date, rate and codes remain those of
    // the first share.
    if (ListRead(payments, 'D', 0, k, &e) == -1) {
        e.base += sh.vat_base;
        e.amount += sh.vat;
        ListRewrite(payments, &e);
        return;
    }
    std::memset(&e, 0, sizeof e);
    put_key(&e, key);
    set(e.protocol_date, sizeof e.protocol_date, p.protocol_date);
    // The entry has to show how its base was reached: by the saved conversion, or by dividing by
    // the rate, as base_of does.
    if (IsDa0659Installed()) {
        copy_block_in(e.currency_block);
    } else {
        set(e.oper, sizeof e.oper, "/");
        e.rate = p.exchange_rate;
    }
    e.base = sh.vat_base;
    e.amount = sh.vat;
    set(e.posting_ref, sizeof e.posting_ref, p.posting_ref);
    copy_codes(e, &p.codes);
    if (purchase && flag == "C") set(e.contra_account, sizeof e.contra_account, code.contra_vat_account);
    if (flag != " ") set(e.flag, sizeof e.flag, flag.c_str());
    ListWrite(payments, &e);
}

// The customer code of a settlement-discount entry: kept only where the
// ledger posts by transaction or item, or keys its documents.
std::string discount_customer(const VatPosting &p)
{
    // A code given by the caller, even an empty one, wins over the rules below.
    if (p.discount_customer) return text(p.discount_customer);
    const std::string ledger = fieldtext::trimmed(p.ledger ? p.ledger : "", 2);
    // The key name starts with the ledger, so SL asks for SLCONTPOST.
    const std::string contpost = ledger + "CONTPOST";
    if (SysKeyIs(contpost.c_str(), "00", "TRANSACTION") || SysKeyIs(contpost.c_str(), "00", "ITEM") ||
        IsNlDocumentKeyOn(ledger.c_str()))
        return text(p.customer);
    return "";
}

bool write_register_line(const VatPosting &p, const VatCodeTotalsEntry &e, Share sh, const std::string &kept,
                         bool purchase)
{
    CevatrgRec line{};
    VatPaymentRegisterInit(&line, p.customer, p.year, p.period, p.ledger, p.protocol_date, p.tran_date, p.batch,
                           p.currency);
    // kept holds three characters of register code and up to ten of number, as VatAnalysePosting
    // built it. When it is empty, the number just given to the line serves.
    if (!kept.empty()) {
        set(line.reg_code, sizeof line.reg_code, kept.substr(0, 3).c_str());
        set(line.reg_protno, sizeof line.reg_protno, kept.size() > 3 ? kept.substr(3, 10).c_str() : "");
    } else {
        set(line.reg_protno, sizeof line.reg_protno, line.protno);
    }
    set(line.trans_item, sizeof line.trans_item, p.trans_item);
    set(line.second_ref, sizeof line.second_ref, p.second_ref);
    // The share of the purchase example, a VAT of -10 and a net of 50, becomes 10 and -50. The
    // negative net then makes VatPaymentRegisterLine choose VCC and turn the signs back to -10 and
    // 50.
    if (purchase && sh.vat_base != 0.0) {
        sh.vat = -sh.vat;
        sh.vat_base = -sh.vat_base;
        sh.net = -sh.net;
        sh.net_base = -sh.net_base;
    }
    // A share without VAT in base currency gets no register line, and that counts as success.
    if (sh.vat_base == 0.0) return true;
    if (IsDa0659Installed()) {
        const CurrConversion *c = CurrSharedConversion();
        line.exrate1 = c->exchange_rate1;
        line.exrate2 = c->exchange_rate2;
        set(line.exop1, sizeof line.exop1, c->operator1);
        set(line.exop2, sizeof line.exop2, c->operator2);
    }
    return VatPaymentRegisterLine(&line, &e, sh.vat_base, sh.vat, sh.net_base, sh.net, e.nonrec) != 0;
}

} // namespace

extern "C" {

// Must run before postings are analysed. Payments and totals use the same entry type and key
// length, which lets VatTotalsAdd take over an entry as a whole.
void VatListsInit(LinkedList *payments, LinkedList *totals, LinkedList *code_totals)
{
    create_list(payments, sizeof(VatPaymentEntry), kPaymentKey);
    create_list(totals, sizeof(VatPaymentEntry), kPaymentKey);
    create_list(code_totals, sizeof(VatCodeTotalsEntry), kCodeTotalsKey);
    // Guarded by the same switch as the additions in VatAnalysePosting, so the discount list
    // exists whenever something is added to it.
    if (IsSplitSettlementDiscount()) VatSettDiscList(VSD_CREATE, nullptr);
}

void VatAnalysisListInit(LinkedList *analysis) { create_list(analysis, sizeof(VatAnalysisEntry), kAnalysisKey); }

void VatAnalysisAdd(LinkedList *list, const char *reference, const char *year, const char *period,
                    const char *account, const char *customer, const char *currency, const char *protocol_date,
                    const char *oper, double base, double amount, double rate, const char *line_kind,
                    const VatAnalysisCodes *codes, const char *sd_code)
{
    // While discounts are not split the code is left blank in the key, so entries that differ only
    // by it become one.
    const std::string sd = IsSplitSettlementDiscount() && sd_code ? sd_code : "";
    const std::string key = fieldtext::printed(
        "%1.1s%-4.4s%-2.2s%-3.3s%-16.16s%-10.10s%-8.8s%-3.3s", text(line_kind).c_str(), text(year).c_str(),
        text(period).c_str(), text(currency).c_str(), text(account).c_str(), text(reference).c_str(),
        text(customer).c_str(), sd.c_str());
    char k[LIST_MAX_KEYLEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    VatAnalysisEntry e{};
    // Base and amount are summed on a repeated key: 100 and 20 followed by 50 and 10 give 150 and
    // 30. The rate, date and analysis codes stay as first given.
    if (ListRead(list, 'D', 0, k, &e) == -1) {
        set(e.oper, sizeof e.oper, oper);
        e.base += base;
        e.amount += amount;
        ListRewrite(list, &e);
        return;
    }
    std::memset(&e, 0, sizeof e);
    put_key(&e, key);
    set(e.protocol_date, sizeof e.protocol_date, protocol_date);
    set(e.oper, sizeof e.oper, oper);
    e.base = base;
    e.amount = amount;
    e.rate = rate;
    // The saved conversion takes over from the single operator and rate, so both are emptied.
    if (IsDa0659Installed()) {
        copy_block_in(e.currency_block);
        e.oper[0] = '\0';
        e.rate = 0.0;
    }
    copy_codes(e, codes);
    ListWrite(list, &e);
}

// Gives -1 for each entry and 0 at the end. Under DA0659 it also replaces the shared conversion
// with the entry's own, so a caller that needs the previous one must save it.
int VatAnalysisNext(int first, LinkedList *list, VatAnalysisEntry *entry)
{
    if (!next_entry(first, list, entry)) return 0;
    if (IsDa0659Installed()) copy_block_out(entry->currency_block);
    return -1;
}

void VatDeductContra(LinkedList *payments, double *base_total, double *total, const char *currency,
                     const char *period, const char *year, const char *reference)
{
    const std::string wanted =
        fieldtext::printed("%-4.4s%-2.2s%-10.10s", text(year).c_str(), text(period).c_str(), text(reference).c_str());
    const std::string cur = fieldtext::printed("%-3.3s", text(currency).c_str());
    double base = 0.0, amount = 0.0;
    VatPaymentEntry e;
    // Entries flagged C are left out of the deduction, as are those in another currency.
    for (int first = 1; next_entry(first, payments, &e); first = 0) {
        if (e.flag[0] == 'C' || std::strncmp(e.currency, cur.c_str(), 3) != 0) continue;
        // Year, period and reference lie next to each other in the entry, 4 + 2 + 10 = 16
        // characters, so a single comparison starting at the year covers all three.
        if (std::strncmp(e.year, wanted.c_str(), 16) != 0) continue;
        base += e.base;
        amount += e.amount;
    }
    // The base decides: when the matching bases cancel out, neither total is changed.
    if (base == 0.0) return;
    *base_total -= base;
    *total -= amount;
}

void VatTotalsAdd(LinkedList *totals, const VatPaymentEntry *payment)
{
    const VatPaymentEntry &p = *payment;
    // The posting reference takes the place of the document reference, so payments of several
    // invoices posted under one reference are summed together.
    const std::string key = fieldtext::printed(
        "%-3.3s%-16.16s%-4.4s%-2.2s%-10.10s%-8.8s%-1.1s", fieldtext::trimmed(p.currency, 3).c_str(),
        fieldtext::trimmed(p.account, 16).c_str(), fieldtext::trimmed(p.year, 4).c_str(),
        fieldtext::trimmed(p.period, 2).c_str(), p.posting_ref, fieldtext::trimmed(p.customer, 8).c_str(), p.flag);
    char k[LIST_MAX_KEYLEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    VatPaymentEntry e{};
    if (ListRead(totals, 'D', 0, k, &e) == -1) {
        set(e.oper, sizeof e.oper, p.oper);
        e.base += p.base;
        e.amount += p.amount;
        ListRewrite(totals, &e);
        return;
    }
    // The whole payment is copied first, with its conversion, codes and rate, and then the new key
    // replaces the one at its start.
    e = p;
    put_key(&e, key);
    ListWrite(totals, &e);
}

int VatTotalsNext(int first, LinkedList *totals, VatPaymentEntry *entry)
{
    if (!next_entry(first, totals, entry)) return 0;
    if (IsDa0659Installed()) copy_block_out(entry->currency_block);
    return -1;
}

int VatRowOfDocument(const CevatrgRec *row, const char *customer, const char *reference, const char *ledger)
{
    if (fieldtext::trimmed(row->tranno, 10) != fieldtext::trimmed(reference ? reference : "", 10)) return 0;
    if (fieldtext::trimmed(row->corscode, 8) != fieldtext::trimmed(customer ? customer : "", 8)) return 0;
    // Source and type are joined at fixed widths, so for the ledger SL only SLINV, SLCRN and SLIN1
    // are accepted.
    const std::string source = fieldtext::printed("%-2.2s%-3.3s", row->source, row->trantype);
    for (const char *type : {"INV", "CRN", "IN1"})
        if (source == fieldtext::printed("%-2.2s%s", text(ledger).c_str(), type)) return -1;
    return 0;
}

// Adds up the rows of the document over its VAT codes. When none matches it returns 0 and leaves
// gross and currency alone; currency may be null, else it needs four bytes.
int VatDocumentGross(const char *customer, const char *reference, const char *ledger, char *currency,
                     double *gross, double payment, int decimals)
{
    g_da0370 = IsDa0370Installed();
    bool found = false;
    double sum = 0.0;
    std::string cur;
    for (const CevatrgRec &r : register_rows(reference)) {
        if (!VatRowOfDocument(&r, customer, reference, ledger)) continue;
        found = true;
        // The last matching row decides the currency.
        cur = fieldtext::trimmed(r.tcurrcode, 3);
        sum += r.nettran + r.vattran;
    }
    if (!found) return 0;
    // The gross takes the sign of the payment: 120 against a payment of -50 is returned as -120.
    if ((sum > 0 && payment < 0) || (sum < 0 && payment > 0)) sum = -sum;
    *gross = voskround(sum, cur.empty() ? decimals : CurrDecimals(cur.c_str()));
    if (currency) set(currency, 4, cur.c_str());
    return 1;
}

void VatRowRescale(CevatrgRec *row, double amount, double gross, int decimals)
{
    // A zero gross gives no factor, so the row stays as it is. Otherwise a gross of 120 restated
    // as 240 doubles each amount. They are rounded one by one, so their sum can differ slightly
    // from the new gross.
    if (gross == 0.0) return;
    const double factor = amount / gross;
    row->nettran = voskround(row->nettran * factor, decimals);
    row->vattran = voskround(row->vattran * factor, decimals);
    if (IsDa0370Installed()) row->fullvattran = voskround(row->fullvattran * factor, decimals);
}

// Fills the part of a register line that depends only on the posting; VatPaymentRegisterLine adds
// the code and the amounts and writes it. The line should come in zeroed, as the test on the batch
// below looks at its third character even when the batch is shorter.
void VatPaymentRegisterInit(CevatrgRec *line, const char *customer, const char *year, const char *period,
                            const char *ledger, const char *protocol_date, const char *tran_date,
                            const char *batch, const char *currency)
{
    CevatrgRec &l = *line;
    // The register keeps two digits of the year: 1998 becomes 98, and a year of two digits is
    // kept.
    const std::string y = text(year);
    set(l.year, sizeof l.year, y.size() > 2 ? y.substr(2, 2).c_str() : y.c_str());
    set(l.period, sizeof l.period, period);
    set(l.source, sizeof l.source, ledger);
    set(l.corscode, sizeof l.corscode, customer);
    set(l.tcurrcode, sizeof l.tcurrcode, currency);
    char protno[VAT_SAMPLE_LEN + 1] = "";
    VatProtSampleNext(protno, ledger, "INV", -1);
    set(l.protno, sizeof l.protno, protno);
    set(l.trannoind, sizeof l.trannoind, " ");
    set(l.trandate_s, sizeof l.trandate_s, tran_date);
    set(l.batno, sizeof l.batno, text(batch).substr(0, 6).c_str());
    // With several companies the third character of the batch names the one to use; a batch
    // without it falls back to the working company.
    if (IsSysKeyYes("SLMULTCOMP", "00") && l.batno[2]) {
        const char company[2] = {l.batno[2], '\0'};
        set(l.company, sizeof l.company, company);
    } else {
        VatWorkingCompany(l.company);
    }
    set(l.protdate, sizeof l.protdate, protocol_date);
}

int VatPaymentRegisterLine(CevatrgRec *line, const VatCodeTotalsEntry *entry, double base_vat, double vat,
                           double base_net, double net, double nonrec)
{
    CevatrgRec &l = *line;
    VatWorkingCompany(l.wdname);
    set(l.vatcode, sizeof l.vatcode, fieldtext::trimmed(entry->vatcode, 3).c_str());
    // The sign of the net picks the type, and negative amounts are turned. A net of 50 with a VAT
    // of 10 is written as VCB; -50 with -10 is written as VCC with 50 and 10.
    if (base_net < 0) {
        set(l.trantype, sizeof l.trantype, "VCC");
        base_vat = -base_vat;
        vat = -vat;
        base_net = -base_net;
        net = -net;
    } else {
        set(l.trantype, sizeof l.trantype, "VCB");
    }
    set(l.tranno, sizeof l.tranno, fieldtext::trimmed(entry->reference, 10).c_str());
    const bool substitute = CeVatHasSubstitute(l.vatcode) != 0;
    // A code with a substitute is marked C or S depending on DA0483, others N. Rows marked C are
    // passed over when an invoice is analysed later.
    l.vattype[0] = substitute ? (IsDa0483Installed() ? 'C' : 'S') : 'N';
    set(l.defer, sizeof l.defer, "N");
    l.vatrate = entry->rate;
    l.netbase = base_net;
    l.vatbase = base_vat;
    l.nettran = net;
    l.vattran = vat;
    if (IsDa0370Installed()) l.nonrecov = nonrec;
    return VatRegisterWriteLine(&l);
}

// Works in two passes: the first gathers the invoice's rows by VAT code in code_totals and sums
// them in t, the second gives each code its share of the payment and passes it to the payment
// list, the discount list and the register. code_totals is working space and must be empty on
// entry. Returns -1 when no register line failed, else 0.
int VatAnalysePosting(const VatPosting *posting, LinkedList *payments, LinkedList *code_totals)
{
    const VatPosting &p = *posting;
    g_da0370 = IsDa0370Installed();
    const bool purchase = text(p.ledger).compare(0, 2, "PL") == 0;
    char invoice_currency[4] = "";
    double invoice_gross = 0.0;
    // The document's currency and gross are needed only under DA0659, where they may lead to the
    // rescaling below. This check comes before anything is added to the lists.
    if (IsDa0659Installed() &&
        !VatDocumentGross(p.customer, p.reference, p.ledger, invoice_currency, &invoice_gross, p.amount, p.decimals)) {
        // The invoice's VAT would go unanalysed without a word.
        fpopmsg("vat_invoice_not_found", text(p.reference).c_str());
        return 0;
    }
    const std::string flag = kind_flag(p, purchase);
    std::string kept;
    Totals t;
    // Each row is a copy, so rescaling it leaves the stored register alone.
    for (CevatrgRec r : register_rows(p.reference)) {
        if (g_da0370) {
            // Noted before the tests that may skip the row, so another line kind of the same batch
            // can still supply the register number. A later match replaces an earlier one.
            if (std::strncmp(text(p.batch).c_str(), r.batno, 6) == 0)
                kept = fieldtext::printed("%-3.3s%-10.10s", r.reg_code, r.reg_protno);
            if (fieldtext::trimmed(r.line_kind, 1) != fieldtext::trimmed(p.line_kind ? p.line_kind : "", 1)) continue;
        }
        if (!VatRowOfDocument(&r, p.customer, p.reference, p.ledger) || r.vattype[0] == 'C') continue;
        // The invoice was registered in another currency than the payment, so its rows are
        // restated to make up the document amount before they are summed.
        if (IsDa0659Installed() && fieldtext::trimmed(invoice_currency) != fieldtext::trimmed(text(p.currency).c_str()) &&
            p.document_amount != 0.0 && invoice_gross != 0.0) {
            VatRowRescale(&r, p.document_amount, invoice_gross, p.decimals);
            set(r.tcurrcode, sizeof r.tcurrcode, p.currency);
        }
        add_code_totals(code_totals, p, r, flag, purchase);
        // A row of substitute type brings only its VAT into the sums that spread the payment, not
        // its net.
        const double gross = substitute_type(r) ? r.vattran : row_gross(r);
        t.t1 += gross;
        t.t2 += gross;
        if (purchase && g_da0370) t.t2 += r.nonrecov;
        if (flag == "C") t.t3 += r.nettran;
    }
    bool written = true;
    // Nothing to spread a payment over: an invoice without gross takes no VAT.
    if (t.t1 != 0.0) {
        double running_gross = 0.0, paid = 0.0, base_paid = 0.0, base_converted = 0.0;
        VatCodeTotalsEntry e;
        for (int first = 1; next_entry(first, code_totals, &e); first = 0) {
            const std::string code = fieldtext::trimmed(e.vatcode, 3);
            CevatRec vat{};
            const char *ledgers = g_da0370 ? (purchase ? "P " : "R ") : "";
            // A code that fails the check is skipped before running_gross grows, so its part of
            // the payment is not passed on to the codes that follow.
            if (!CeValidateVatCode(code.c_str(), &vat, VAT_SILENT, 1, ledgers, nullptr)) continue;
            const std::string account = blank(vat.pay_vat_account) ? text(p.default_account) : vat.pay_vat_account;
            running_gross += e.gross;
            // Three codes of equal gross sharing 100 reach 33.33, 66.67 and 100.00 in turn, so the
            // shares are 33.33, 33.34 and 33.33. paid carries what has been given out so far from
            // one code to the next.
            const double share = RoundProduct(p.amount, running_gross / t.t1, &paid, p.decimals);
            // The base share is kept as a running total in the same way, in base_paid and
            // base_converted. A missing rate counts as 1.
            const double base = CurrConvertRunningTotal(share, &base_paid, &base_converted,
                                                        p.exchange_rate == 0.0 ? 1.0 : p.exchange_rate, '/',
                                                        p.base_decimals, CurrSharedConversion(), 0, p.base_decimals);
            const Share sh = purchase ? purchase_share(p, e, t, share, base, flag) : sales_share(p, e, t, share, base);
            add_payment(payments, p, account, flag, sh, vat, purchase);
            if (IsSplitSettlementDiscount())
                VatSettDiscAdd(discount_customer(p).c_str(), p.discount_document ? p.discount_document : p.trans_item,
                               p.currency, code.c_str(), sh.net_base, sh.net, base, share);
            // A failed line does not stop the loop. The other codes are still analysed, and the
            // result alone reports the failure.
            if (!write_register_line(p, e, sh, kept, purchase)) written = false;
        }
    }
    // Emptied even when nothing was spread, so that the next posting does not meet the codes of
    // this invoice.
    ListClear(code_totals);
    return written ? -1 : 0;
}

} // extern "C"
