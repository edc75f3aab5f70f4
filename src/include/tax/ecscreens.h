/* EC trade entry screens: the EC fields of customers, suppliers, warehouses,
 * items, document headers and stock transfers on small forms of context
 * "sy"/"ec_trade". Display and defaults modes answer -1; entry answers -1
 * when the operator accepted with key 9 and the row was stored, else 0.
 * Every screen answers 0 at once when EC statistics are not in use. */
#ifndef ECSCREENS_H
#define ECSCREENS_H

#include "ectrade.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A blank legend shows key 1 only and allows key 1 only (display mode). */
void EcSetKeyLegend(const char *form, const char *legend);
/* A customer's row ("slcuste.m"), or a supplier's in the given company
 * ("plsuppe.m"); key 5 deletes the row shown after confirmation. */
int  EcTradeCustSuppScreen(const char *account, int supplier, int display, const char *company);
int  EcTradeWarehouseScreen(const char *warehouse, int display);
/* kind 2 purchase service, 3 sales service, 4 stock item; mode 0 entry,
 * any other display. Under STECWEIGHT the stock weight given is shown and
 * stored, not entered. */
int  EcTradeItemScreen(const char *item_key, int kind, double weight, int mode);
/* kind 8 sales order, 9 sales invoice, any other the caller's table through
 * handle; mode 0 entry, 1 defaults (a missing row written), 2 display. */
int  EcTransactionHeadScreen(const char *doc_key, const char *account, const char *defaults_customer, int kind,
                             int mode, int handle, int handle_given, const char *company, int despatch);
void EcHeadDefaults(const char *account, EcHeadExtRec *row, int kind, const char *company);
void EcHeadDefaultsFromParty(EcHeadExtRec *row, const EcPartyExtRec *party, int kind);
/* Offers the customer's VAT state and number (pop-up "ec_defaults", key 9
 * takes them) when the order's states differ and its client fields are blank. */
void EcOfferPartyDefaults(EcHeadExtRec *row, const char *account);
/* block: delivery terms text 3 at 0, nature text 2 at 4, mode text 1 at 7;
 * changed only on key 9. */
int  EcTransferHeaderScreen(char *block);
/* block: the transfer line key (11 characters, the line digit last), then the
 * header's delivery terms at 12, nature at 16 and mode at 19, which a missing
 * line row starts from. mode 0 entry of the line's row among the ten lines
 * shown, 1 a missing row written, 2 display. */
int  EcTransferDetailScreen(const char *block, int mode, int handle, int handle_given, const char *item_key);

/* The EC row of a document line: kind 11 sales order, 12 sales invoice
 * (array form, indicator and process indicator only), 13 purchase invoice;
 * item kind 4 stock, 3 sales service, 2 purchase service. A missing row
 * starts from the item, the party (the supplier in company for kind 13) and
 * the weight; a row not yet filled from its item is filled. mode 0 entry, 1
 * the row written without the form, 2 display. vat_code (4 bytes) is entered
 * on purchase lines and handed back on key 9. */
int  EcTransactionDetailScreen(const char *line_key, const char *party, const char *item_key, int item_kind,
                               char *vat_code, int kind, int mode, int value_decimals, int base_decimals,
                               double exchange_rate, double weight, int handle, int handle_given,
                               const char *company, int purchase, const char *po_line_key);
/* The browse of a document line's EC field field (by its name on the line
 * form): the VAT code (vat_code, 4 bytes; the ledger's codes while DA0370 is
 * on), the states and country of origin, the code lists, and the goods for
 * processing (key 2 stock by product, 3 by alpha code where stock is
 * installed, else the services of the line's kind); what is chosen goes
 * into row. "no_browse" for another field. */
void EcLineBrowse(EcLineExtRec *row, char *vat_code, int kind, int purchase, const char *field, int key);

#ifdef __cplusplus
}

#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"

// Input items of a form, numbered from 1 in the order declared.
struct EcFormItems {
    std::vector<const char *> fields;
    int add(const char *field, char *buffer, const char *picture)
    {
        fields.push_back(field);
        AccessScreen(static_cast<int>(fields.size()), field, 0, buffer, picture);
        return static_cast<int>(fields.size());
    }
    int add(const char *field, double *value, const char *picture)
    {
        fields.push_back(field);
        AccessScreenNumber(static_cast<int>(fields.size()), field, 0, value, picture);
        return static_cast<int>(fields.size());
    }
    // The field under the cursor when the input ended.
    std::string current() const
    {
        const int item = *Getfieldnum();
        return item >= 1 && item <= static_cast<int>(fields.size()) ? fields[static_cast<size_t>(item - 1)] : "";
    }
    void go_to(const char *field) const
    {
        for (size_t i = 0; i < fields.size(); ++i)
            if (std::strcmp(fields[i], field) == 0) *Getfieldnum() = static_cast<int>(i) + 1;
    }
};

/* A document line's EC row on its entry form, with what its fields are
 * entered into. kind 11 sales order, 12 sales invoice, 13 purchase invoice. */
struct EcLineEntry {
    int kind = EC_OP_LINE, item_kind = EC_STOCK, decimals = 2;
    bool purchase = false;
    EcLineExtRec row{};
    char vat_code[4] = "";
    EcFormItems items;
    char names[2][32] = {};
    char pictures[3][12] = {};
};

/* The EC data of goods for processing as form "ec_tran_det_gfp_copy" shows it. */
struct EcGoodsForProcessing {
    double weight = 0, supplementary_units = 0;
    char our_ssd_state[4] = "";
    char commodity_code[13] = "";
    char country_of_origin[4] = "";
};

/* The labels of the line form by kind: despatch or arrival state, the
 * process value's prompt by ISEXTRAVAL, the purchase line's client state and
 * VAT code, the sales line's process indicator. */
void EcLineFormLabels(const char *form, int kind, int purchase);
/* Declares the line's input fields (array_row: the invoice array's row);
 * answers how many. */
int EcLineFields(EcLineEntry *entry, int array_row);
/* The fields as they stand and one key. */
int EcLineDisplay(EcLineEntry *entry, const char *form, int array_row);
/* Entry until key 1 or an accepted key 9 with every check passed; answers the key. */
int EcLineInput(EcLineEntry *entry);
/* 1 when the line passes every check; 0 with the refused field's name
 * (a pop-up said why). */
int EcCheckLine(EcLineEntry *entry, const char **failing_field);
/* Shows the EC data of the goods for processing; 1 and out filled when the
 * operator accepts with key 9. */
int EcShowGoodsForProcessing(EcGoodsForProcessing *out, const char *warehouse, const char *item, int kind,
                             int purchase);
/* Key 8: the goods for processing checked, shown and, when accepted, their
 * weight, units, state, commodity code and country copied into the row: 1. */
int EcCopyGoodsForProcessing(EcLineExtRec *row, int kind, int purchase);
#endif
#endif
