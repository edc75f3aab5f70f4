/* Alternative currency of customers and suppliers under dual-currency
 * working: the account's alternative currency, an amount converted into it,
 * and the screen fields that show such amounts, switched between the two
 * displays together. */
#ifndef ALTCURR_H
#define ALTCURR_H

#ifdef __cplusplus
extern "C" {
#endif

enum { ALT_LEDGER_SALES = 0, ALT_LEDGER_PURCHASE = 1, ALT_LEDGER_NONE = 2 };
enum { ALT_REGISTER = 0, ALT_REMOVE = 1, ALT_SWITCH = 2, ALT_LIST = 99 };
enum { ALT_KIND_FIELD = 0, ALT_KIND_ARRAY = 1, ALT_KIND_ARRAY_ATTRIBUTE = 2, ALT_KIND_FIELD_NUMBER = 3,
       ALT_KIND_ACCESS = 4 };
/* AltCurrencyState after a conversion. */
enum { ALT_CONVERTED = 0, ALT_NO_CURRENCY = -1, ALT_NO_RATE = -2 };

/* What a registration, removal or switch names. Texts may be null (blank). */
typedef struct AltCurrencyArgs {
    int operation;
    int ledger;
    const char *account;
    const char *form, *field;
    int row;
    double amount;
    int rounding;                /* rounding mode of the conversion */
    const char *currency_field;  /* a field that shows the currency code, or blank */
    const char *source_currency; /* blank: the base currency */
    const char *currency_type, *year, *date, *period;
    int display_override;        /* 0 switch, 1 own currency, 2 alternative */
    int show_base;               /* 0: the own-currency display is blank */
    int display_kind;
    int attribute;
    int field_number;
    const char *picture;
    int screen_position;
} AltCurrencyArgs;

/* 0 done (also with dual-currency working off), 1 invalid arguments.
 * display_text: 32 bytes; currency: 4 bytes. */
int  AltCurrencyField(const AltCurrencyArgs *args, char *display_text, char *currency, int *display_state);
int  AltCurrencyArgsValid(const AltCurrencyArgs *args);
/* -1 converted, 0 not; the alternative currency (4 bytes) is what was found. */
int  AltCurrencyConvert(int ledger, const char *account, double amount, const char *source_currency,
                        const char *currency_type, const char *year, const char *date, const char *period,
                        int rounding, char *alt_currency, double *converted, int report);
int  AltCurrencyCode(int ledger, const char *account, char *alt_currency, int report);
int  AltCurrencyAmount(double amount, const char *source_currency, const char *currency_type,
                       const char *year, const char *date, const char *period, int rounding,
                       const char *target, double *converted, int report);
int  AltCurrencyState(void);
/* 1 when (form, field, row) is registered, 0 not. */
int  FindAltCurrencyEntry(const char *form, const char *field, int row);
/* Redraws the named field of the current entry's form with text, as the
 * entry's display kind draws it; decimals below 0 show a currency code.
 * Nothing without a current entry. */
void ShowAltCurrencyField(const char *field, const char *text, int decimals);
/* Entries registered, and the display state of one (0 when not registered). */
int  AltCurrencyEntryCount(void);
int  AltCurrencyEntryState(const char *form, const char *field, int row);
/* Forgets the cached account (as at program start). */
void AltCurrencyForget(void);

#ifdef __cplusplus
}
#endif
#endif
