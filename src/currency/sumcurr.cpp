// Posting totals by currency: postings of equal key are added into one total,
// which is handed back in key order with its amounts' signs reversed.
#include <cstdio>
#include <cstring>

#include "currency.h"
#include "fieldtext.h"
#include "korel.h"
#include "linkedlist.h"
#include "predicates.h"
#include "sumcurr.h"
#include "syskeys.h"

// Keeps running totals in a keyed linked list, one entry for each distinct 52-character key, and
// walks them again one at a time. A list is set up by SumCurrReset or SumCurrInit, fed through
// SumCurrAdd, where the other adding calls end, and read by SumCurrNext, whose first call passes
// restart. total_key packs the key parts at fixed columns and SumCurrNext cuts them out at the
// same columns, so the two must change together. The effective-date mode is one setting for the
// process, consulted both while adding and while reading.
static_assert(sizeof(SumCurrEntry) == 307, "posting total record");
static_assert(sizeof(CurrConversion) == sizeof(((SumCurrEntry *)nullptr)->conversion),
              "a total keeps the whole conversion record");

namespace {

using fieldtext::blank;
using fieldtext::copy;

// Holds 0 or -1. It belongs to the process and not to a list, so resetting one list sets the mode
// for the others too.
int g_effective_dates = 0;

const char *text_or_blank(const char *text) { return text ? text : ""; }

// The effective-date part of the key: 0 unless the ledger posts by effective
// date and one is given.
int effective_day(const char *effective_date)
{
    if (!g_effective_dates || blank(effective_date)) return 0;
    // A negative answer from datchk becomes 0, so a posting with such a date joins the total that
    // has no effective day.
    const int day = datchk(effective_date);
    return day < 0 ? 0 : day;
}

std::string total_key(const char *type, const SumCurrTexts &t, const char *currency,
                      const char *account, const char *reference, const char *key_text4, int day)
{
    // Each text is cut or blank-padded to its width: type at 0, key_text1 at 1, key_text2 at 5,
    // currency at 7, account at 10, reference at 26, key_text3 at 36, key_text4 at 44. The day
    // stands zero-filled at 47, so day 742 is held as 00742 and days sort by number.
    return fieldtext::printed("%1.1s%-4.4s%-2.2s%-*.*s%-16.16s%-10.10s%-8.8s%-3.3s%05d",
                              text_or_blank(type), text_or_blank(t.key_text1),
                              text_or_blank(t.key_text2), 3, 3, text_or_blank(currency),
                              text_or_blank(account), text_or_blank(reference),
                              text_or_blank(t.key_text3), key_text4, day);
}

void fill_texts(SumCurrEntry &e, const SumCurrTexts &t)
{
    copy(e.text1, text_or_blank(t.text1));
    for (int i = 0; i < 3; ++i) copy(e.analysis[i], text_or_blank(t.analysis[i]));
    copy(e.text2, text_or_blank(t.text2));
    copy(e.text3, text_or_blank(t.text3));
    copy(e.text4, text_or_blank(t.text4));
    copy(e.text5, text_or_blank(t.text5));
    copy(e.text6, text_or_blank(t.text6));
}

// The key's parts back: the inverse of total_key.
void put_part(char *out, int size, const char *key, int from, int width)
{
    // The parts stand side by side with no NUL between them, so the width is what ends the copy. A
    // null out skips a part the caller does not want.
    if (out) std::snprintf(out, static_cast<size_t>(size), "%.*s", width, key + from);
}

void put_text(char *out, const char *text, size_t size)
{
    if (out) copy(out, size, text);
}

}  // namespace

extern "C" {

int SumCurrEffectiveDateMode(void) { return g_effective_dates; }

void SumCurrEffectiveDates(const char *ledger)
{
    g_effective_dates = 0;
    const std::string code = fieldtext::trimmed(ledger);
    if (code != "SL" && code != "PL") return;
    // SL asks for the key SLCONTEFF and PL for PLCONTEFF; any other ledger has already returned
    // with the mode off.
    const std::string key = fieldtext::printed("%-2.2sCONTEFF", code.c_str());
    if (IsSysKeyYes(key.c_str(), "00")) g_effective_dates = -1;
}

void SumCurrReset(LinkedList *list, const char *ledger)
{
    std::memset(list, 0, sizeof *list);
    list->datasize = sizeof(SumCurrEntry);
    list->kind = 'U';
    list->keycount = 1;
    // The list compares SUMCURR_KEY_LEN bytes from offset 0, so the key has to stay the first
    // field of SumCurrEntry.
    list->keyoffset[0] = 0;
    list->keylength[0] = SUMCURR_KEY_LEN;
    ListCreate(list);
    SumCurrEffectiveDates(ledger);
}

// An empty ledger code is neither SL nor PL, so this also turns effective dates off.
void SumCurrInit(LinkedList *list) { SumCurrReset(list, ""); }

void SumCurrAdd(LinkedList *list, const char *type, const char *currency, double amount1,
                double amount2, double value, const char *flag, const char *posting_date,
                const char *account, const char *reference, const SumCurrTexts *texts,
                const char *effective_date)
{
    static const SumCurrTexts none = {};
    const SumCurrTexts &t = texts ? *texts : none;
    // Without DA1236 this part of the key is three blanks, and postings that differ only in it
    // share one total.
    const char *key_text4 = IsDa1236Installed() && t.key_text4 ? t.key_text4 : "";
    const std::string key = total_key(type, t, currency, account, reference, key_text4,
                                      effective_day(effective_date));
    char search[SUMCURR_KEY_LEN + 1];
    copy(search, key.c_str());

    SumCurrEntry e;
    // An open total takes the amounts, while its dates, texts and conversion stay those of the
    // posting that opened it. Postings of 100 and then 50 leave amount1 at 150, which SumCurrNext
    // hands back as -150.
    if (ListRead(list, 'D', 0, search, &e)) {
        e.amount1 += amount1;
        e.amount2 += amount2;
        e.value = value;
        copy(e.flag, text_or_blank(flag));
        ListRewrite(list, &e);
        return;
    }
    std::memset(&e, 0, sizeof e);
    copy(e.key, key.c_str());
    copy(e.effective_date, text_or_blank(effective_date));
    copy(e.posting_date, text_or_blank(posting_date));
    fill_texts(e, t);
    e.amount1 = amount1;
    e.amount2 = amount2;
    // A total's value and flag are its last posting's, however many it had;
    // under dual-currency working it also keeps the conversion it was opened with.
    e.value = value;
    copy(e.flag, text_or_blank(flag));
    if (IsDa0659Installed()) std::memcpy(e.conversion, CurrSharedConversion(), sizeof e.conversion);
    ListWrite(list, &e);
}

void SumCurrAddEx(LinkedList *list, const char *type, const char *currency, double amount1,
                  double amount2, double value, const char *flag, const char *posting_date,
                  const char *account, const char *reference, const SumCurrTexts *texts)
{
    // The posting date doubles as the effective date, so under effective dates there is a separate
    // total for each valid posting day.
    SumCurrAdd(list, type, currency, amount1, amount2, value, flag, posting_date, account,
               reference, texts, posting_date);
}

void SumCurrAddShort(LinkedList *list, const char *type, const char *currency, double amount1,
                     double amount2, double value, const char *flag, const char *key_text1,
                     const char *key_text2, const char *posting_date, const char *account,
                     const char *reference, const char *key_text3, const char *text1,
                     const char *analysis1, const char *analysis2, const char *analysis3)
{
    const SumCurrTexts t = {key_text1, key_text2, key_text3, nullptr, text1, {analysis1, analysis2, analysis3},
                            nullptr,   nullptr,   nullptr,   nullptr, nullptr};
    SumCurrAdd(list, type, currency, amount1, amount2, value, flag, posting_date, account,
               reference, &t, posting_date);
}

int SumCurrNext(LinkedList *list, int restart, char *type, char *currency, double *amount1,
                double *amount2, double *value, char *flag, char *date, char *account,
                char *reference, const char *selector, SumCurrOutputs *out)
{
    SumCurrEntry e;
    // F starts at the first entry and N goes on from the last one read. At the end 0 is returned
    // with the outputs untouched; an entry returns -1.
    if (!ListRead(list, restart ? 'F' : 'N', 0, nullptr, &e)) return 0;

    const char *k = e.key;
    put_part(type, 2, k, 0, 1);
    put_part(currency, 4, k, 7, 3);
    put_part(account, 17, k, 10, 16);
    put_part(reference, 11, k, 26, 10);
    int day = 0;
    std::sscanf(k + 47, "%5d", &day);
    // A posting whose effective date gave day 0 reports its posting date, even with the mode on.
    if (date) copy(date, 9, g_effective_dates && day != 0 ? e.effective_date : e.posting_date);
    if (amount1) *amount1 = -e.amount1;
    if (amount2) *amount2 = -e.amount2;
    if (value) *value = e.value;
    if (flag) copy(flag, 2, e.flag);
    // Under DA0659 each read replaces the process's shared conversion with the entry's own, so a
    // caller who still needs the earlier one must save it first.
    if (IsDa0659Installed()) std::memcpy(CurrSharedConversion(), e.conversion, sizeof e.conversion);
    if (out) {
        put_part(out->key_text1, 5, k, 1, 4);
        put_part(out->key_text2, 3, k, 5, 2);
        put_part(out->key_text3, 9, k, 36, 8);
        put_text(out->text1, e.text1, 11);
        // The selector BATCH leaves the three analysis outputs as the caller had them.
        if (fieldtext::trimmed(selector) != "BATCH")
            for (int i = 0; i < 3; ++i) put_text(out->analysis[i], e.analysis[i], 11);
        put_text(out->text2, e.text2, 16);
        put_text(out->text3, e.text3, 5);
        put_text(out->text4, e.text4, 4);
        put_text(out->text5, e.text5, 4);
        put_text(out->text6, e.text6, 2);
        if (IsDa1236Installed()) put_part(out->key_text4, 4, k, 44, 3);
    }
    return -1;
}

int SumCurrNextShort(LinkedList *list, int restart, char *type, char *currency, double *amount1,
                     double *amount2, double *value, char *flag, char *key_text1, char *key_text2,
                     char *date, char *account, char *reference, char *key_text3, char *text1,
                     char *analysis1, char *analysis2, char *analysis3, const char *selector)
{
    SumCurrOutputs out = {key_text1, key_text2, key_text3, nullptr, text1, {analysis1, analysis2, analysis3},
                          nullptr,   nullptr,   nullptr,   nullptr, nullptr};
    return SumCurrNext(list, restart, type, currency, amount1, amount2, value, flag, date, account,
                       reference, selector, &out);
}

}  // extern "C"
