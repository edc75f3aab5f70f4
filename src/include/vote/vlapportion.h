/* An amount paid against an invoice (or a change of its value) split over
 * the invoice's analysis lines onto votes: in proportion to what is still
 * open on each line, its VAT spread over the goods lines of the same VAT
 * code by cumulative rounding and posted by the vote-ledger VAT method, a
 * discount spread the same way; then the vote lines of the split. */
#ifndef VL_APPORTION_H
#define VL_APPORTION_H

#include <functional>
#include <string>
#include <vector>

#include "currency_services.h"
#include "vote_services.h"

/* One analysis line of an invoice, with what has been posted of it. */
struct VlInvoiceLine {
    std::string invoice_key;   /* the analysis record's key */
    std::string text;          /* the analysis record's text */
    int line_index = 0;        /* 0-9 within its record */
    std::string nominal, job, expense, vat_code;
    char indicator = 'G';      /* 'G' goods, anything else VAT */
    double amount = 0, posted = 0;
};

/* An invoice: its lines in record order, its total and what of it is
 * posted. */
struct VlInvoice {
    std::vector<VlInvoiceLine> lines;
    double total = 0, posted = 0;
};

/* A row of the split: a goods row (method 0), a VAT row (its method 1-3) or
 * a discount row (method -1). */
struct VlWorkRow {
    std::string vote, nominal, job, expense, invoice_key, text, vat_code;
    std::string indicator;   /* the line's; "V" for a VAT row; empty for a discount row */
    int line_index = 0, method = 0;
    double amount = 0, initial = 0, maximum = 0;
};

/* What a split needs besides the invoice. */
struct VlApportionArgs {
    double amount = 0, discount = 0;
    char side_letter = 'P';  /* the source's second letter: 'P' takes the payment VAT method */
    int decimals = 2;        /* of the invoice's currency, else the local decimals */
    bool has_currency = false;
    double rate = 1;         /* base = currency amount / rate */
    /* Under EMU the line's own conversion into base, used instead of the
     * rate (VlEmuConversion); null otherwise. */
    const CurrConversion *emu = nullptr;
    bool batch_without_goods = false;
    /* The vote of a nominal code, the VAT method of a VAT code by the
     * side letter, the VAT control vote of a nominal code: the company's
     * (VlVoteOfCode, VlPaymentVatMethod / VlOtherVatMethod,
     * VlVatControlAccount) unless a caller gives its own. */
    std::function<std::string(const std::string &)> vote_of;
    std::function<int(const std::string &)> vat_method;
    std::function<std::string(const std::string &)> vat_control;
};

/* The running totals of a batch: what is left of its remainder and the goods
 * total of the invoices not yet split, so that the last invoice takes what
 * is left. */
struct VlRunning {
    double remainder = 0, goods_total = 0;
};

struct VlApportionResult {
    std::vector<VlWorkRow> rows;
    bool partly_covered = false;   /* a line is only partly covered by the amount */
};

/* The split of args.amount over the invoice. An invoice with nothing open
 * (its total equal to what is posted) splits by each line's own open
 * amount; a goods total of zero gives its VAT rows no share; nothing is
 * ever divided by zero. */
VlApportionResult VlApportion(const VlInvoice &invoice, const VlApportionArgs &args, VlRunning &running);

/* The sum of the rows' amounts. */
double VlWorkTotal(const std::vector<VlWorkRow> &rows);

/* One vote line of a split, in the currency of the ledger's base. */
struct VlVoteLine {
    std::string vote, nominal, vat_code, indicator, job, expense, invoice_key;
    double amount = 0;
    double job_amount = 0;   /* the amount before the sign of a receipt or return */
    size_t row = 0;          /* the row whose fields the line carries */
};

/* The vote lines of the rows: a goods row followed by a VAT row of method 1
 * is one line of both amounts on the VAT row's fields; amounts converted to
 * base (by emu when given, else divided by the rate) and negated for
 * sources "PR" and "SR". */
std::vector<VlVoteLine> VlApportionedLines(const std::vector<VlWorkRow> &rows, const char *source,
                                           bool has_currency, double rate, int decimals,
                                           const CurrConversion *emu = nullptr);

/* A ledger line's currency amount in base and back, rounded to decimals:
 * by the EMU conversion when emu is given, else divided (multiplied) by the
 * rate; unchanged without a currency or with a rate of zero. */
double VlLineToBase(double amount, bool has_currency, double rate, const CurrConversion *emu, int decimals);
double VlLineFromBase(double amount, bool has_currency, double rate, const CurrConversion *emu, int decimals);

/* Under EMU (DA0659), the conversion of currency into the base currency by
 * the two rates and operators a ledger row's extension keeps (the second
 * rate 0 for one leg): false, out untouched, without EMU, for a blank or
 * base currency, or for rates that cannot convert (no extension row: a
 * first rate of 0; an operator other than "*" or "/"). The shared
 * conversion is left as it was. */
bool VlEmuConversion(const std::string &currency, double rate1, const char *op1, double rate2, const char *op2,
                     const char *date, CurrConversion &out);

/* The vote of a nominal code: the code itself when the short-code table
 * holds it as its own vote ("%-10.10s   1"), else VlMapCode of it. */
std::string VlVoteOfCode(const std::string &nominal);

#endif
