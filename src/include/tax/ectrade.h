/* EC trade statistics: the run-wide switch and settings, the EC extension
 * rows beside customers, suppliers, items, warehouses, orders, invoices and
 * stock transfers, and the EC code lists and member states.
 * Answers: -1 found, done or true; 0 missing, refused or false.
 * No EC row is read or written before IsEcTradeInUse has been asked once in
 * the run: until then the row functions answer 0. The code lists and the
 * member-state questions answer whenever they are asked; our own state and
 * the non-EC state among them come from the settings that question reads. */
#ifndef ECTRADE_H
#define ECTRADE_H

#include "tax_services.h"
#include "linkedlist.h"
#include "recordkinds.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* EC extension kinds (EC_CUSTOMER ...): recordkinds.h. */

#define EC_DIR_SIZE 32
#define EC_STATE_SIZE 4
#define EC_NUMTEXT_SIZE 32   /* weight and units texts handed out */
#define EC_REGNO_SIZE 31

typedef struct EcSettings {
    char pl_dir[EC_DIR_SIZE];   /* PLFILESDD */
    char st_dir[EC_DIR_SIZE];   /* STFILESDD */
    char is_dir[EC_DIR_SIZE];   /* ISFILESDD */
    char po_dir[EC_DIR_SIZE];   /* POFILESDD */
    char op_dir[EC_DIR_SIZE];   /* OPFILESDD */
    char sl_dir[EC_DIR_SIZE];   /* SLFILESDD */
    char non_ec_state[EC_STATE_SIZE];  /* NONECSTATE */
    char our_state[EC_STATE_SIZE];     /* ECSTATE */
} EcSettings;

/* Table number of a kind; -1 for kind 10 and kinds outside 0..14. */
int EcKindTable(int kind);
int EcKindRowLength(int kind);

/* ---- run-wide switch and settings ---- */
/* IsEcTradeInUse, the run-wide switch: tax_services.h. */
void EcLoadSettings(int sysdir_handle);
const EcSettings *EcGetSettings(void);
const char *EcOurState(void);
const char *EcNonEcState(void);
int  IsStEcWeight(void);
int  EcWeightDecimals(void);
int  EcUnitsDecimals(void);
/* Pictures "N13.<d>" into weight_picture and units_picture when given
 * (8 bytes each). */
void EcUnitFormats(int *weight_decimals, int *units_decimals, int *line_weight,
                   char *weight_picture, char *units_picture);
/* Forgets the run's answer, settings and caches (test harnesses). */
void EcTradeResetRun(void);

/* ---- EC extension rows ---- */
int  EcReadPartyExt(const char *account, EcPartyExtRec *buffer, int other_company,
                    const char *company);
int  EcReadItemExt(const char *key, EcItemExtRec *buffer, char *weight, char *units, int kind);
/* The EC rows of the stock items under stock_keys (their key 1), read
 * together and kept for the lines' own look-ups, which then cost no
 * statement. */
void EcReadStockItemsAhead(const char *const *stock_keys, int n);
/* The read EcReadStockItemsAhead makes of the same keys, when it comes
 * next, goes to the server with the connection's next round trip (the lock
 * and read of the stock rows, say) instead of one of its own. */
void EcSendStockItemsAlong(const char *const *stock_keys, int n);
int  EcWriteItemExt(const EcItemExtRec *row, int kind, char mode);
int  EcReadWarehouseExt(const char *warehouse, EcWarehouseExtRec *buffer);
int  EcReadHeadExt(const char *key, EcHeadExtRec *buffer, int kind, int handle, int handle_given);
int  EcWriteHeadExt(const EcHeadExtRec *row, char mode, int kind, int handle, int handle_given);
void EcLineExtHandle(int *handle, int kind);
int  EcWriteLineExt(const EcLineExtRec *row, char mode, int kind, int handle, int handle_given);
int  EcReadPoHeaderExt(const char *order_no, PoheadeRec *buffer);
int  EcReadTransferLineExt(const char *key, EcLineExtRec *buffer, int handle, int handle_given);
int  EcReadPoLineExt(const char *line_key, char *weight, char *units, PodeteRec *buffer);
/* mode 0 enter on a form, 1 create with defaults, 2 show. */
int  EcPoHeaderScreen(const char *order_no, int mode);

/* ---- code lists: narrative types "091".."095", seeded once per run ----
 * Each list has EcSeed<Plural>(void), EcBrowse<Plural>(char *code) and
 * EcCheck<Single>(const char *code): EcSeedStates, EcBrowseStates,
 * EcCheckState; EcSeedVatStates, EcBrowseVatStates, EcCheckVatState;
 * EcSeedDeliveryTerms, EcBrowseDeliveryTerms, EcCheckDeliveryTerms;
 * EcSeedTransactionNatures, EcBrowseTransactionNatures,
 * EcCheckTransactionNature; EcSeedTransportModes, EcBrowseTransportModes,
 * EcCheckTransportMode. */
#define EC_CODE_LIST_FUNCTIONS(X)                        \
    X(States, State, kListStates)                        \
    X(VatStates, VatState, kListVatStates)               \
    X(DeliveryTerms, DeliveryTerms, kListTerms)          \
    X(TransactionNatures, TransactionNature, kListNature) \
    X(TransportModes, TransportMode, kListTransport)
#define EC_DECLARE_LIST(plural, single, which) \
    void EcSeed##plural(void);                 \
    int EcBrowse##plural(char *code);          \
    int EcCheck##single(const char *code);
EC_CODE_LIST_FUNCTIONS(EC_DECLARE_LIST)
#undef EC_DECLARE_LIST

/* ---- member states ---- */
int  EcBrowseStateFile(char *state, int handle);
int  EcBrowseCountryFile(char *country, int handle);
int  EcCheckStateFileState(const char *state, int messages, int require_ec);
int  EcCheckStateFileCountry(const char *country, int messages, int require_ec);
int  IsEcState(char *state);
const char *EcVatRegNumber(const char *state);
int  EcCheckOurState(char *state, int *field);
void EcWarehouseStateCacheCreate(LinkedList *list);
void EcWarehouseState(char *state, const char *warehouse, int handle, LinkedList *list);

/* ---- VAT registration numbers of member states ----
 * Validators are found by the name "VALIDVAT" + state code. Only Italy's
 * number is checked; France's validator accepts every number. */
/* -1 valid (or accepted); 0 invalid (pop-up "VALIDVAT<state>_failed" when the
 * message files hold a text for it) or no validator for the state (pop-up
 * "no_function" with the state). */
int  ValidateVatNumber(const char *state, const char *number);
/* Row of the validator table, or -1. */
int  FindVatValidator(const char *name);
/* 1 valid, 0 invalid: eleven digits (trailing blanks allowed), the last the
 * check digit over the first ten. */
int  ValidateVatIT(const char *number);
/* Always -1: no check is made. */
int  ValidateVatFR(const char *number);
/* Sum of count doubled digits, each above 9 counted as itself minus 9. */
int  SumLuhnDoubles(int count, ...);

#ifdef __cplusplus
}
#endif
#endif
