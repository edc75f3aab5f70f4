// The risk amounts of a customer's letters: the items of the sales ledger
// that stand for letters handed over but not yet past their due date and
// the grace days of their payment type still count towards the customer's
// exposure in the credit check.
#include <cmath>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "general.h"
#include "korel.h"
#include "letterio.h"
#include "lettertables.h"
#include "paycats.h"
#include "riskamount.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// A null pointer gives empty text, so the optional date argument needs no check of its own.
std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

// The item's letter number: its reference from the third character on.
std::string letter_number(const SlitemRec *item) { return text(item->item_ref + 2, 8); }

// A null or blank date becomes day 0 without reaching datchk, so the day comparisons need no
// special case for a missing date.
long day_of(const char *date, size_t width)
{
    const std::string d = text(date, width);
    return d.empty() ? 0 : datchk(d.c_str());
}

// The last letter SlRiskAmount read, for the run.
struct LetterCache {
    // Tells a cache that was never filled from one filled for an item with an empty letter number;
    // the number alone could not, since it starts empty.
    bool read = false;
    std::string number;
    // A letter that was not found is remembered too, so further items of the same number do not
    // search again.
    bool found = false;
    int risk_days = 0;
};
LetterCache g_cache;

// A nonzero force decides alone and the system key is not read.
bool show_risk(int force)
{
    char value[32] = "";
    KeepStatus keep;
    return force || (ReadSysKey("SLSHOWRISK", value) && text(value) == "YES");
}

} // namespace

extern "C" {

// The result points into a static row that the next call overwrites, so a caller that needs it
// longer must copy it. An item without a stored row gives an empty payment type.
const char *LetterPayTypeOfItem(const SlitemRec *item)
{
    static CmlettcRec row;
    row = CmlettcRec{};
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    CmlettcRecKey1(key, letter_number(item).c_str());
    if (!FileReadRow(TABLE_CMLETTC, 1, 'D', 1, key, 0, row) || *Geterrcode() < 0) row = CmlettcRec{};
    return row.pay_type;
}

// Works in document currency. Mode 'n' gives 0, 'd' drops negative items, 'c' drops positive ones,
// and null or empty keeps both. With the due day at 100 and 5 risk days, day 105 still counts. Up
// to then an item of 500 with 200 open gives 200, and one of -500 with -200 open gives 300, the
// part already settled; from day 106 they give 0 and -200.
double SlItemRiskAmount(const SlitemRec *item, const char *mode)
{
    const char m = mode && mode[0] ? mode[0] : ' ';
    if (m == 'n') return 0;
    gettime();
    const long today = datchk(Getsysdate());
    const long due = day_of(item->due_date, sizeof item->due_date);
    const int risk_days = PayTypeRiskDays(LetterPayTypeOfItem(item));
    const double amount = item->doc_value, open = item->outstanding;
    if (due + risk_days >= today) {
        if (amount < 0) return m == 'd' ? 0 : std::fabs(amount) - std::fabs(open);
        return m == 'c' ? 0 : std::fabs(open);
    }
    if (amount < 0) return m == 'd' ? 0 : open;
    return 0;
}

double SlRiskAmount(const SlitemRec *item, const char *state_text, int base_currency, const char *reference_date,
                    int force)
{
    const long reference = day_of(reference_date, 10);
    const long due = day_of(item->due_date, sizeof item->due_date);
    char state = state_text && state_text[0] ? state_text[0] : ' ';
    const std::string number = letter_number(item);
    // Items of one letter tend to share the letter read, so only a change of number opens the
    // letter file. The risk days are kept with it, and a changed payment type shows only after
    // SlRiskAmountForget.
    if (!g_cache.read || g_cache.number != number) {
        g_cache.read = true;
        g_cache.number = number;
        LetterRec letter{};
        CmlettsX ext{};
        char key[FILE_KEY_LEN + 1];
        LetterRecKey1(key, number.c_str());
        KeepStatus keep;
        const LetterHandleOpen open(LetterFileHandle, DBI_MODE_ENQUIRY);
        g_cache.found = FindLetter(key, 1, 0, &letter, &ext) != 0;
        g_cache.risk_days = g_cache.found ? PayTypeRiskDays(ext.pay_type) : 0;
    }
    // State 'E' has no case in the switch below, so an item without a letter ends at 0.
    if (!g_cache.found) state = 'E';
    const long until = due + g_cache.risk_days;
    const double amount = base_currency ? item->base_value : item->doc_value;
    const double open = base_currency ? item->value : item->outstanding;
    double c = 0;
    // The sign is taken from the base value even when document amounts are asked for.
    if (item->base_value < 0) {
        if (state == 'C') c = std::fabs(amount);
        else if (until < reference || amount == open) c = open;
        else c = std::fabs(amount) - std::fabs(open);
    } else {
        if (state == 'C') c = std::fabs(amount);
        else c = until >= reference ? std::fabs(open) : 0;
    }
    // The due day itself is outside the window and the last risk day inside: due 100 with 14 risk
    // days covers days 101 to 114.
    const bool in_window = due < reference && reference <= until;
    switch (state) {
    case 'A': return c;
    // 'B' and 'C' complement each other: inside the window with the risk shown, the amount moves
    // from 'B' to 'C'. 'A' ignores both the window and the setting.
    case 'B': return show_risk(force) && in_window ? 0 : c;
    case 'C': return show_risk(force) && in_window ? c : 0;
    default: return 0;
    }
}

void SlRiskAmountForget(void) { g_cache = LetterCache{}; }

} // extern "C"
