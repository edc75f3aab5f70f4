// The list price and discount typed on an order line: an amount, a
// percentage followed by "%", the special-price word, the free-of-charge
// word or nothing; the line's nine prices follow from it.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "oprecs.h"
#include "pcunits.h"
#include "priceentry.h"
#include "syskeys.h"
#include "vatrecs.h"

namespace {

using fieldtext::blank;

// Handed to numchk for a percentage in place of value_decs, so a percentage is not held to the
// decimals of the line's amounts.
constexpr int kPercentDecimals = 9;

// The first four characters of a message, as the operator types the word.
const char *word_of(const char *id, char (&word)[5])
{
    // The message is an argument and not the format, so a percent sign in it is copied as it
    // stands; four characters and the terminator fill the buffer.
    std::snprintf(word, sizeof word, "%.4s", fmsg(id, 0));
    return word;
}

// A blank word matches nothing; without that test a blank message would turn an empty discount
// field into a special price or a free line. The entry has been through normalise but the word is
// compared as it stands, so a message in lower case would not match.
bool is_word(const char *text, const char *word)
{
    return !blank(word) && fieldtext::trimmed(text) == fieldtext::trimmed(word);
}

double rounded(double value, int decimals) { return voskround(value, decimals); }

// The caller may pass no error_field. take_list_price reports its failure without coming here, so
// after a bad list price the caller's value in that field is unchanged.
void refuse(PriceEntry *e, const char *message)
{
    fpopmsg(message);
    if (e->error_field) *e->error_field = PRICE_ENTRY_DISCOUNT_FIELD;
}

// Leaves the list and net prices alone; a caller that derives a net price from a discount must do
// so before this.
void zero_discounts(PriceEntry *e)
{
    *e->prices.price_unit.disc = *e->prices.line_unit.disc = *e->prices.stock_unit.disc = 0.0;
    *e->percentage = 0.0;
}

// The price unit is the source and goes in by value; the line and stock units go in as pointers to
// be filled. Net price and discount travel with the list price, so amount_entry sets those of the
// price unit before it calls this.
void restate_from_price_unit(PriceEntry *e)
{
    PriceLinePrices &pu = e->prices.price_unit, &lu = e->prices.line_unit, &su = e->prices.stock_unit;
    RestatePriceBases(e->price_unit, e->stock_unit, su.list, su.net, su.disc, *pu.list, *pu.net, *pu.disc,
                      lu.list, lu.net, lu.disc, e->value_decs, e->line_factor, e->line_op, e->price_factor,
                      e->price_op, e->disc_kind);
}

// The list price in the three units from the price typed.
bool take_list_price(PriceEntry *e)
{
    double list = 0.0;
    // A text that numchk refuses ends the entry before a price is written.
    if (numchk(e->list_text, &list, e->value_decs) != 0) {
        fpopmsg("list_price_invalid");
        return false;
    }
    *e->prices.price_unit.list = list;
    *e->prices.line_unit.list = list;
    // With one unit per product the stock price is the price typed. With several, a line with its
    // own price unit has its other prices restated from that unit; otherwise the stock price is
    // converted with the line's factor and operator.
    if (!e->multi_units)
        *e->prices.stock_unit.list = list;
    else if (e->own_price_unit)
        restate_from_price_unit(e);
    else
        *e->prices.stock_unit.list = FromStockUnit(list, e->value_decs, e->line_factor, e->line_op);
    return true;
}

// The discount text without leading blanks, in upper case.
void normalise(char *text)
{
    const std::string s = fieldtext::stripped(text);
    // Stripping cannot lengthen the text, so it fits back into the caller's buffer; the extra byte
    // carries the terminator.
    std::memmove(text, s.c_str(), s.size() + 1);
    caseconv(text, 'U');
}

int percentage_entry(PriceEntry *e)
{
    std::string text = fieldtext::trimmed(e->disc_text);
    // The last case of ValidatePriceEntry: what is neither a word nor an amount must end in a
    // percent sign. The empty test comes first because back() needs at least one character.
    if (text.empty() || text.back() != '%') {
        refuse(e, "disc_invalid_format");
        return 0;
    }
    text.pop_back();
    double percent = 0.0;
    // Exactly 100 passes and brings the net prices to zero.
    if (numchk(text.c_str(), &percent, kPercentDecimals) != 0 || percent > 100.0) {
        refuse(e, "discount_invalid");
        return 0;
    }
    *e->percentage = percent;
    // Kind 'M' survives a percentage; other kinds become blank, which DiscountColumnTextPu takes
    // to mean that there is no discount amount to show.
    if (e->disc_kind[0] != 'M') e->disc_kind[0] = ' ';
    if (percent == 0.0) {
        e->disc_text[0] = '\0';
        return 1;
    }
    // The unit discounts hold the percentage negated, while e->percentage holds it as typed. Each
    // net price is worked out from its own unit's list price, and the discount is rounded before
    // the net. At 15% with two decimals, a list price of 9.99 gives -1.4985, rounded to -1.50, and
    // a net price of 8.49.
    const double discount = -percent;
    *e->prices.line_unit.disc = *e->prices.price_unit.disc = *e->prices.stock_unit.disc = discount;
    for (PriceLinePrices *p : {&e->prices.stock_unit, &e->prices.price_unit, &e->prices.line_unit})
        *p->net = rounded(*p->list + rounded(discount * *p->list / 100.0, e->value_decs), e->value_decs);
    // The number goes back without its percent sign, so it is shorter than what was typed and
    // fits. Passed in again like this, it would be tried as an amount first.
    std::memcpy(e->disc_text, text.c_str(), text.size() + 1);
    return 1;
}

// Takes the amount as a discount per price unit, carries it to the other two units and derives the
// three net prices from it.
int amount_entry(PriceEntry *e, double amount)
{
    PriceLinePrices &pu = e->prices.price_unit, &lu = e->prices.line_unit, &su = e->prices.stock_unit;
    *pu.disc = amount;
    // Set before the restatement, which receives the kind as an argument.
    e->disc_kind[0] = 'Y';
    *pu.net = rounded(*pu.list - *pu.disc, e->value_decs);
    if (e->own_price_unit) {
        restate_from_price_unit(e);
    } else {
        *lu.disc = *pu.disc;
        // With one unit per product the stock unit is the line unit, whatever
        // factor the line holds (a line without units holds none).
        *su.disc = e->multi_units ? FromStockUnit(*lu.disc, e->value_decs, e->line_factor, e->line_op) : *lu.disc;
    }
    // Compared per stock unit, once the amount has been converted. A discount equal to the list
    // price passes and gives a net price of zero. On refusal the kind 'Y' and the new price-unit
    // figures stay set.
    if (*su.disc > *su.list) {
        refuse(e, "disc_greater_price");
        return 0;
    }
    *lu.net = rounded(*lu.list - *lu.disc, e->value_decs);
    *su.net = rounded(*su.list - *su.disc, e->value_decs);
    // The amount lives on only in the net prices.
    e->disc_text[0] = '\0';
    // Must follow the net prices, which are computed from these discounts. With a list price of
    // 100.00 and an amount of 12.50 the net is 87.50 and the discount ends as 0; the column
    // routines below get the 12.50 back as list less net.
    zero_discounts(e);
    return 1;
}

int free_of_charge(PriceEntry *e)
{
    *e->prices.price_unit.net = *e->prices.line_unit.net = *e->prices.stock_unit.net = 0.0;
    // An entry may leave out any of the further amounts by passing null.
    for (double *amount : e->further)
        if (amount) *amount = 0.0;
    zero_discounts(e);
    return 1;
}

int no_discount(PriceEntry *e)
{
    for (PriceLinePrices *p : {&e->prices.price_unit, &e->prices.line_unit, &e->prices.stock_unit})
        *p->net = *p->list;
    zero_discounts(e);
    return 1;
}

std::string number_text(double value)
{
    // The text is copied into the returned string before this buffer goes out of scope.
    char out[32];
    return encnum(out, value);
}

// A null column is skipped. Others must have room for 32 characters, and the format must take
// exactly one double.
void put(char *out, const char *format, double value)
{
    if (out) std::snprintf(out, 32, format, value);
}

}  // namespace

extern "C" {

// The word is read from the message at each call. The buffer is separate from that of
// FreeOfChargeWord, so both results can be held at once.
const char *SpecialPriceWord(void)
{
    static char word[5];
    return word_of("special_price", word);
}

const char *FreeOfChargeWord(void)
{
    static char word[5];
    return word_of("free_of_charge", word);
}

// Returns 1 when the entry is accepted and 0 when it is refused. The list price is settled first
// because the net prices are derived from it.
int ValidatePriceEntry(PriceEntry *e)
{
    if (!take_list_price(e)) return 0;
    normalise(e->disc_text);
    const bool special = is_word(e->disc_text, SpecialPriceWord());
    const bool foc = is_word(e->disc_text, FreeOfChargeWord());
    // This branch writes no net price: a special price is not worked out from the list price here.
    if (special) {
        zero_discounts(e);
        return 1;
    }
    if (foc) return free_of_charge(e);
    if (blank(e->disc_text)) return no_discount(e);
    double amount = 0.0;
    // An amount is tried before a percentage, which relies on numchk refusing a text that ends in
    // a percent sign.
    if (numchk(e->disc_text, &amount, e->value_decs) == 0) return amount_entry(e, amount);
    return percentage_entry(e);
}

int ValidateSalesPriceEntry(OpdetRec *line, char *disc_text, char *list_text, double *percentage,
                            const char *stock_unit, int multi_units, int own_price_unit,
                            int value_decs, int *error_field)
{
    char stock[7];
    fieldtext::pad(stock, stock_unit, 6);
    // The entry works on aligned copies of the packed line's amounts; they
    // go back whether it accepts or refuses, as a refusal may have set some.
    PriceLineValues prices = SalesLinePriceValues(line);
    // A free line has no value, VAT or second tax.
    double further[3] = {line->net_value, line->vat_amount, line->second_tax_amount};
    // The initialisers go by position, and the price-unit and line-unit factors and operators have
    // matching types, so swapping the pairs would still compile. The kind points into the line
    // itself and needs no copying back.
    PriceEntry e = {list_text, disc_text, percentage, PriceLinePointAt(&prices),
                    {&further[0], &further[1], &further[2]}, line->disc_kind, value_decs,
                    multi_units, own_price_unit, error_field, line->price_factor, line->price_unit_op,
                    line->unit_factor, line->unit_operator, stock, line->price_unit};
    const int accepted = ValidatePriceEntry(&e);
    SalesLineStorePrices(line, &prices);
    line->net_value = further[0];
    line->vat_amount = further[1];
    line->second_tax_amount = further[2];
    return accepted;
}

int ValidatePoPriceEntry(PodetRec *line, char *disc_text, char *list_text, double *percentage,
                         const char *stock_unit, int multi_units, int own_price_unit,
                         int value_decs, int *error_field)
{
    // Scratch space for the amounts that free_of_charge clears; nothing is copied from it to the
    // purchase line.
    static double s_further[3];
    char stock[7];
    fieldtext::pad(stock, stock_unit, 6);
    PriceLineValues prices = PoLinePriceValues(line);
    // Here flag_1 serves as the discount kind, and unit_factor_3 with unit_operator_2 as the
    // price-unit conversion.
    PriceEntry e = {list_text, disc_text, percentage, PriceLinePointAt(&prices),
                    {&s_further[0], &s_further[1], &s_further[2]}, line->flag_1, value_decs, multi_units,
                    own_price_unit, error_field, line->unit_factor_3, line->unit_operator_2, line->unit_factor,
                    line->unit_operator, stock, line->order_unit_2};
    const int accepted = ValidatePriceEntry(&e);
    PoLineStorePrices(line, &prices);
    return accepted;
}

int ValidatePriceEntryC(PoreqdRec *line, char *disc_text, char *list_text, const char *stock_unit,
                        int multi_units, int own_price_unit, int value_decs, int *error_field)
{
    // The requisition line keeps no percentage, price unit or price-unit
    // prices of its own: these stand in for them.
    static double s_percentage, s_further[3];
    static PriceLineAmounts s_price_unit_prices;
    static double s_disc_lu;
    static char s_price_unit[7], s_price_op[2] = "*";
    line->discount_pct = -line->discount_pct;
    // Kind 'V' lives through a special, free or blank entry; a percentage then turns it blank and
    // an amount turns it into 'Y'.
    if (line->disc_kind[0] != 'V') line->disc_kind[0] = ' ';
    char stock[7];
    fieldtext::pad(stock, stock_unit, 6);
    fieldtext::pad(s_price_unit, "", 6);
    PriceLineValues prices = {s_price_unit_prices,
                              {line->list_price_ou, line->price_ou, s_disc_lu},
                              {line->list_price, line->price_su, line->discount_pct}};
    PriceEntry e = {list_text, disc_text, &s_percentage, PriceLinePointAt(&prices),
                    {&s_further[0], &s_further[1], &s_further[2]}, line->disc_kind, value_decs, multi_units,
                    own_price_unit, error_field, 1.0, s_price_op, line->unit_factor, line->unit_operator, stock,
                    s_price_unit};
    const int accepted = ValidatePriceEntry(&e);
    s_price_unit_prices = prices.price_unit;
    s_disc_lu = prices.line_unit.disc;
    line->list_price_ou = prices.line_unit.list;
    line->price_ou = prices.line_unit.net;
    line->list_price = prices.stock_unit.list;
    line->price_su = prices.stock_unit.net;
    line->discount_pct = prices.stock_unit.disc;
    return accepted;
}

void DiscountColumnTextPu(char *disc, char *list, char *net, double percentage, double net_price,
                          double list_price, const char *disc_kind, const char *number_format,
                          const char *disc_so_far)
{
    // An amount is shown only for a nonzero net price that differs from the list price, with no
    // percentage and a kind that is not blank; a null kind counts as not blank. List 100.00 and
    // net 87.50 give 12.5, while other cases repeat disc_so_far.
    const bool amount = percentage == 0.0 && net_price != 0.0 && list_price != net_price &&
                        !(disc_kind && disc_kind[0] == ' ');
    const std::string text = amount ? number_text(list_price - net_price) : fieldtext::trimmed(disc_so_far);
    fieldtext::copy(disc, 32, text.c_str());
    put(list, number_format, list_price);
    put(net, number_format, net_price);
}

void DiscountColumnText(const DiscountColumns *out, double percentage, double net1, double list1,
                        double net2, double list2, double net_pu, double list_pu,
                        const char *disc_kind, const char *number_format, int both_columns,
                        int three_levels)
{
    std::string first, second;
    bool second_set = false;
    // A percentage wins over the prices. Without both_columns the second discount column is then
    // left as it was.
    if (percentage != 0.0) {
        first = number_text(percentage) + "%";
        if (both_columns) second = first, second_set = true;
    } else if (net_pu == 0.0 || list_pu == net_pu || (disc_kind && disc_kind[0] == ' ')) {
        // The order decides: a zero net price is free of charge even if the list price is zero
        // too, equal prices give blanks, and only then does a blank kind mean a special price. The
        // tests use the price-unit prices whichever columns are filled.
        first = net_pu == 0.0 ? FreeOfChargeWord() : list_pu == net_pu ? "      " : SpecialPriceWord();
        second = first;
        second_set = true;
    } else if (both_columns) {
        // With list1 120, net1 100, list_pu 60 and net_pu 50, and three_levels off, the columns
        // get 20 and 10.
        first = number_text(list1 - net1);
        second = number_text(three_levels ? list2 - net2 : list_pu - net_pu);
        second_set = true;
    } else {
        first = number_text(three_levels ? list2 - net2 : list_pu - net_pu);
    }
    fieldtext::copy(out->disc, 32, first.c_str());
    if (second_set && out->disc_b) fieldtext::copy(out->disc_b, 32, second.c_str());

    if (three_levels && both_columns) {
        put(out->list_a, number_format, list1);
        put(out->net_a, number_format, net1);
        put(out->list_b, number_format, list2);
        put(out->net_b, number_format, net2);
    } else if (three_levels) {
        put(out->list_a, number_format, list2);
        put(out->net_a, number_format, net2);
    } else if (both_columns) {
        put(out->list_a, number_format, list1);
        put(out->net_a, number_format, net1);
        put(out->list_b, number_format, list_pu);
        put(out->net_b, number_format, net_pu);
    } else {
        put(out->list_a, number_format, list_pu);
        put(out->net_a, number_format, net_pu);
    }
    // Comes last because it falls back on the text already placed in out->disc.
    if (three_levels)
        DiscountColumnTextPu(out->disc_pu, out->list_pu, out->net_pu, percentage, net_pu, list_pu,
                             disc_kind, number_format, out->disc);
}

void PriceListAccount(char *account, const OpheadRec *head)
{
    const char choice = GetSysKey("OPPLPOINT", "00")[0];
    const char *chosen = choice == 'G'   ? head->doc_account_g
                         : choice == 'I' ? head->doc_account_i
                         : choice == 'S' ? head->doc_account_s
                                         : head->account;
    fieldtext::copy(account, 9, blank(chosen) ? head->account : chosen);
}

}  // extern "C"
