// The cash-book source of the vote posting: a cash-book batch's entries onto
// votes, each entry's VAT spread over its goods lines of the same VAT code by
// cumulative rounding and posted by the vote-ledger VAT method, and the bank's
// vote taking the batch total.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cbrecs.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "numbered.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vlapportion.h"
#include "vlledger.h"
#include "vlsettings.h"

namespace {

using fieldtext::trimmed;

constexpr int kBatchSlot = 4;
constexpr int kBankSlot = 4;
// Both key lengths count bytes from the start of the key: eight tell batches apart, 26 tell the
// entries of a batch apart. Rows that agree in all 26 are continuation rows of one entry.
constexpr int kEntryKey = 26;   // batch code and the two further key parts
constexpr int kBatchKey = 8;

// Opens the slot only when it has no handle yet, so it can be called before each use without
// opening the table twice.
void open_slot(int table, int slot)
{
    if (FileHandle(table, slot) < 0) FileOpenSlot(table, slot, 0);
}

// Runs the batch code through the table's own key builder and cuts the result to the batch part,
// so that it can be compared byte for byte with the code in a stored row. A null batch is taken as
// an empty code.
std::string batch_key_of(const char *batch)
{
    char key[FILE_KEY_LEN + 1];
    CbbatchRecKey1(key, batch ? batch : "", "", "", "");
    return std::string(key, kBatchKey);
}

bool in_batch(const CbbatchRec &rec, const std::string &batch_key)
{
    return std::strncmp(rec.batch_code, batch_key.c_str(), kBatchKey) == 0;
}

// Takes the key straight from the front of the record, which holds only while the batch code and
// the two further key parts are its first 26 bytes. A change to the record layout has to keep them
// there.
std::string entry_key_of(const CbbatchRec &rec)
{
    return std::string(reinterpret_cast<const char *>(&rec), kEntryKey);
}

// The batch's first row (D on its key, N on a miss): false when the table
// holds none of it.
bool first_of_batch(const std::string &batch_key, CbbatchRec &rec, char *key)
{
    open_slot(TABLE_CBBATCH, kBatchSlot);
    CbbatchRecKey1(key, batch_key.c_str(), "", "", "");
    KeepStatus keep;
    if (!FileReadRow(TABLE_CBBATCH, kBatchSlot, 'D', 1, key, 0, rec) &&
        !FileReadRow(TABLE_CBBATCH, kBatchSlot, 'N', 1, key, 0, rec))
        return false;
    // The next-row read may land on a row of a later batch, so the row found still has to be
    // checked against the batch asked for.
    return in_batch(rec, batch_key);
}

// The extension rows of a batch row (its EMU rates among them), zero when
// it has none.
CbbatchX extension_of(const CbbatchRec &rec)
{
    constexpr int kExtensionSlot = 3;
    open_slot(TABLE_CBBATCH, kExtensionSlot);
    char key[FILE_KEY_LEN + 1];
    // The key fields have a fixed width, so each is copied by its length before it is handed on as
    // a C string.
    CbbatchRecKey1(key, std::string(rec.batch_code, sizeof rec.batch_code).c_str(),
                   std::string(rec.key_part_2, sizeof rec.key_part_2).c_str(),
                   std::string(rec.key_part_3, sizeof rec.key_part_3).c_str(),
                   std::string(rec.batch_number, sizeof rec.batch_number - 1).c_str());
    KeepStatus keep;
    CbbatchRec row{};
    CbbatchX ext{};
    SelectExtensions(TABLE_CBBATCH, -1);
    // After a failed read the extension is cleared again, so nothing a failed read may have left
    // in it can pass for a rate.
    if (!FileReadX(TABLE_CBBATCH, kExtensionSlot, -1, 'D', 1, key, 0, &row, &ext, 0, sizeof row, sizeof ext))
        ext = CbbatchX{};
    return ext;
}

// Reads on from the key buffer that first_of_batch was given, so the caller must hand the same
// buffer to both. The end of the table and a failed read both give false.
bool next_row(CbbatchRec &rec, char *key)
{
    KeepStatus keep;
    return FileReadRow(TABLE_CBBATCH, kBatchSlot, 'N', 1, key, 0, rec) != 0;
}

// One line of an entry.
struct EntryLine {
    std::string code, text, indicator, vat_code;
    double amount = 0;
};

}  // namespace

// Settles once how the batch's amounts become base currency. True with has_currency unset means
// the amounts are in base already; false means a foreign bank without a usable rate, and the
// caller must not post. The decimals start as the local ones and become the currency's own only
// once a conversion is found.
bool VlCashBookConversion::prepare(const char *bank_account, const char *date, int local_decimals,
                                   const CbbatchX *emu_rates)
{
    decimals = local_decimals;
    currency.clear();
    has_currency = false;
    open_slot(TABLE_CBBANK, kBankSlot);
    CbbankRec bank{};
    char key[FILE_KEY_LEN + 1];
    CbbankRecKey1(key, trimmed(bank_account ? bank_account : "", 16).c_str());
    KeepStatus keep;
    // A bank that cannot be read is treated like one in base currency: no conversion, local
    // decimals.
    if (!FileReadRow(TABLE_CBBANK, kBankSlot, 'D', 1, key, 0, bank)) return true;
    const std::string code = trimmed(bank.currency, 3);
    if (code.empty() || IsBaseCurrency(code.c_str())) return true;
    currency = code;
    // The rates on the batch's own extension come first. Only when they give no conversion is the
    // rate looked up for the date.
    if (emu_rates && VlEmuConversion(code, emu_rates->exrate1, emu_rates->exop1, emu_rates->exrate2,
                                     emu_rates->exop2, date, conversion)) {
        has_currency = true;
        decimals = CurrDecimals(code.c_str());
        return true;
    }
    const std::string type = trimmed(GetSysKey("CBCURRTYPE", "00"), 2);
    if (CurrPrepare(trimmed(BaseCurrency(), 3).c_str(), code.c_str(), type.empty() ? "1" : type.c_str(), "", "",
                    date ? date : "", "", 0, 0) != 0)
        return false;
    // Kept as a copy, since the pointer leads to a conversion the currency service owns and not to
    // one of this object.
    conversion = *CurrSharedConversion();
    // A rate of zero would turn every amount into nothing: refused rather
    // than posted as zero.
    if (!(conversion.exchange_rate1 > 0.0)) return false;
    has_currency = true;
    decimals = CurrDecimals(code.c_str());
    return true;
}

// Without a currency the amount comes back exactly as given, not even rounded; VlPostCashBookBatch
// therefore rounds its total itself in that case.
double VlCashBookConversion::to_base(double amount, int local_decimals) const
{
    if (!has_currency) return amount;
    // CurrConvert takes a pointer it may write through, and this method is const, so it works on a
    // copy.
    CurrConversion copy = conversion;
    // Unrounded by the conversion (a mode of 0 would round to whole units),
    // then to the local decimals.
    return voskround(CurrConvert(amount, &copy, -9), local_decimals);
}

// Works in two passes. The first adds up goods and VAT for each VAT code, the second turns the
// lines into vote lines using those totals. Lines with a blank code are left out of both passes.
std::vector<VlCashBookVoteLine> VlCashBookEntryLines(const std::vector<VlCashBookLine> &lines, char letter,
                                                     int decimals, const VlCashBookRules &rules)
{
    auto R = [decimals](double v) { return voskround(v, decimals); };
    struct VatTotal {
        int method = 1;
        double goods = 0, vat = 0, cumulative_goods = 0, cumulative_share = 0;
    };
    std::map<std::string, VatTotal> totals;
    bool has_goods = false;
    for (const VlCashBookLine &l : lines) {
        if (fieldtext::blank(l.code.c_str())) continue;
        auto found = totals.find(l.vat_code);
        if (found == totals.end()) {
            found = totals.emplace(l.vat_code, VatTotal{}).first;
            // The VAT method is asked for once, when a code first appears, and then holds for all
            // lines of the entry with that code.
            found->second.method = rules.vat_method(l.vat_code, letter);
        }
        // Any indicator other than G counts as VAT.
        if (l.indicator == "G") {
            found->second.goods += l.amount;
            has_goods = true;
        } else {
            found->second.vat += l.amount;
        }
    }
    std::vector<VlCashBookVoteLine> out;
    for (const VlCashBookLine &l : lines) {
        if (fieldtext::blank(l.code.c_str())) continue;
        // With goods in the entry, a VAT line gives no output of its own; its amount is already in
        // the total that the goods lines share out.
        if (l.indicator != "G" && has_goods) continue;
        VatTotal &t = totals[l.vat_code];
        const std::string vote = rules.vote_of(l.code);
        double w = 0;
        if (!has_goods) {
            // An entry of VAT lines only: each is its own VAT, never spread
            // over goods the entry does not have (nor lost for want of them).
            w = l.amount;
        } else if (R(t.goods) != 0 && R(l.amount) != 0) {
            // Each line gets the rounded share up to and including itself, less what earlier lines
            // had. Three goods lines of 10.00 with VAT of 1.00 reach 0.33, 0.67 and 1.00, so they
            // take 0.33, 0.34 and 0.33, and the cents add up to 1.00. Rounding each line alone
            // would give 0.99.
            const double share = R((t.cumulative_goods + l.amount) / t.goods * t.vat);
            w = R(share - t.cumulative_share);
            t.cumulative_share = share;
            t.cumulative_goods = R(t.cumulative_goods + l.amount);
        }
        VlCashBookVoteLine line;
        line.text = l.text;
        line.vat_code = l.vat_code;
        // Method 1 puts goods and VAT on the vote as one amount: goods of 100.00 with a share of
        // 10.00 become a single G line of 110.00.
        if (t.method == 1) {
            line.vote = vote;
            line.amount = has_goods ? R(l.amount + w) : R(w);
            line.indicator = 'G';
            out.push_back(line);
            continue;
        }
        // Under method 3 the VAT goes to the control account of the line's code; under the other
        // separate method it stays on the line's own vote, but as a V line.
        const std::string vat_vote = t.method == 3 ? rules.vat_control(l.code) : vote;
        if (has_goods) {
            line.vote = vote;
            line.amount = l.amount;
            line.indicator = 'G';
            out.push_back(line);
        }
        // A VAT code that carries no VAT in the entry gives no VAT line.
        if (has_goods && R(t.vat) == 0) continue;
        line.vote = vat_vote;
        line.amount = w;
        line.indicator = 'V';
        out.push_back(line);
    }
    return out;
}

bool VlFirstCashBookRecord(const char *batch, CbbatchRec &rec)
{
    char key[FILE_KEY_LEN + 1];
    return first_of_batch(batch_key_of(batch), rec, key);
}

namespace {

// Binds the spreading to the company's settings. VlCashBookEntryLines sees only these three
// functions, so it reads no table itself.
VlCashBookRules company_rules()
{
    VlCashBookRules rules;
    rules.vote_of = [](const std::string &code) { return VlVoteOfCode(code); };
    rules.vat_method = [](const std::string &vat_code, char letter) {
        return letter == 'P' ? VlPaymentVatMethod(vat_code.c_str()) : VlOtherVatMethod(vat_code.c_str());
    };
    rules.vat_control = [](const std::string &code) { return trimmed(VlVatControlAccount(code.c_str())); };
    return rules;
}

}  // namespace

// On entry rec must hold the first row of an entry. On return it holds the first row of the next
// one, or more is false, so the caller loops without reading for itself.
bool VlApportionCashBookEntry(VlLedgerRun &run, CbbatchRec &rec, char *key, bool &more, const std::string &batch,
                              char letter, const VlCashBookConversion &conversion)
{
    const std::string entry = entry_key_of(rec);
    const double sign = letter == 'R' ? -1 : 1;
    // The letter and the dates are taken now because the loop below overwrites rec with the rows
    // that follow.
    const char entry_letter = rec.entry_letter[0];
    const std::string date = trimmed(rec.batch_date, 8), tran_date = trimmed(rec.tran_date, 8);
    std::vector<VlCashBookLine> lines;
    more = true;
    while (entry_key_of(rec) == entry) {
        // A row carries up to ten lines, and unused ones have a blank code. The lines of all rows
        // are collected before any VAT is spread, since the shares need the totals of the whole
        // entry.
        for (int i = 0; i < 10; ++i) {
            VlCashBookLine line;
            line.code = trimmed(numbered::text(rec, &CbbatchRec::line_code_0, i), 17);
            line.text = trimmed(numbered::text(rec, &CbbatchRec::line_text_0, i), 21);
            line.amount = numbered::number(rec, &CbbatchRec::line_amount_0, i);
            line.indicator = trimmed(numbered::text(rec, &CbbatchRec::line_indicator_0, i), 1);
            line.vat_code = trimmed(numbered::text(rec, &CbbatchRec::line_vat_code_0, i), 3);
            if (!line.code.empty()) lines.push_back(line);
        }
        if (!next_row(rec, key) || !in_batch(rec, batch_key_of(batch.c_str()))) {
            more = false;
            break;
        }
    }
    // The VAT method follows the entry's own letter (a payment or not).
    const std::vector<VlCashBookVoteLine> votes =
        VlCashBookEntryLines(lines, entry_letter == 'P' ? 'P' : 'R', conversion.decimals, company_rules());
    for (const VlCashBookVoteLine &v : votes) {
        // Converted and rounded first, then given its sign, so receipts and payments round alike.
        const double amount = conversion.to_base(v.amount, run.local_decimals) * sign;
        VlWriteCashBookLine(run, v.vote.c_str(), batch.c_str(), date.c_str(), v.text.c_str(), amount, amount,
                            v.vat_code.c_str(), v.indicator.c_str(), tran_date.c_str());
    }
    return true;
}

// Posts the entries' vote lines first and then one bank line for the batch. A batch with no rows
// still gets its bank line, with an amount of zero and the system date.
bool VlPostCashBookBatch(VlLedgerRun &run, const char *batch, const char *bank_code, char letter)
{
    const std::string batch_key = batch_key_of(batch);
    const std::string batch_text = trimmed(batch ? batch : "");
    CbbatchRec rec{};
    char key[FILE_KEY_LEN + 1];
    double total = 0;
    std::string date = Getsysdate(), tran_date;
    VlCashBookConversion conversion;
    conversion.decimals = run.local_decimals;
    if (first_of_batch(batch_key, rec, key)) {
        date = trimmed(rec.batch_date, 8);
        tran_date = trimmed(rec.tran_date, 8);
        const CbbatchX ext = extension_of(rec);
        // The first row's bank and rates serve the whole batch. They are settled before the first
        // line is written, so a missing rate stops the batch with nothing posted.
        if (!conversion.prepare(rec.bank_account, date.c_str(), run.local_decimals, &ext)) {
            fpopmsg("vote_bank_rate_missing", trimmed(rec.bank_account, 16).c_str());
            printlog("vote ledger: no exchange rate for the bank of cash-book batch", batch_text.c_str(),
                     trimmed(rec.bank_account, 16).c_str());
            return false;
        }
        for (bool more = true; more;) {
            // The total has to be added before the call below, which moves rec on to the next
            // entry. It is read from the entry's first row only, so continuation rows do not count
            // twice.
            total += rec.entry_total;
            VlApportionCashBookEntry(run, rec, key, more, batch_text, letter, conversion);
        }
    }
    double base = conversion.has_currency ? conversion.to_base(total, run.local_decimals)
                                          : voskround(total, run.local_decimals);
    // The bank line runs against the entry lines: a payment of 110.00 puts 110.00 on the votes and
    // -110.00 on the bank, and a receipt batch (letter R) the reverse.
    if (letter == 'P') base = -base;
    if (base == 0) base = 0;   // never a minus zero in the file
    const char *bank_vote = VlCashBankAccount(bank_code, letter == 'P');
    VlWriteCashBookLine(run, bank_vote ? bank_vote : "", batch_text.c_str(), date.c_str(), "C/M Cash Batch", base,
                        base, "", "", tran_date.c_str());
    return true;
}
