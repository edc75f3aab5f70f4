// The starting values of a document line's EC row, taken from its item,
// party and purchase-order line, and the check of goods sent for processing.
#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "ecline.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "porecs.h"
#include "scopes.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;

constexpr int kReadSlot = 1;

int item_table_kind(int item_kind)
{
    // Any kind other than the two service kinds falls back to stock, so an unknown kind reads the
    // stock table instead of being refused.
    return item_kind == EC_OP_SERVICE || item_kind == EC_PO_SERVICE ? item_kind : EC_STOCK;
}

// A row of a base table by its key; its weight at the given offset.
bool read_base(int table, const char *key, double *weight, size_t weight_offset)
{
    const int length = FileRecordLength(table);
    // The buffer follows the table's own record length, and a length of zero or less still gives
    // one byte so that the read has somewhere to point.
    std::string row(static_cast<size_t>(length > 0 ? length : 1), '\0');
    char k[FILE_KEY_LEN + 1];
    copy(k, key);
    KeepStatus keep;
    if (FileRead(table, kReadSlot, 'D', 1, k, 0, row.data(), 0) != 1) return false;
    // The weight sits at a byte offset in a raw buffer, so it is copied out rather than read
    // through a double pointer, which could be misaligned. A null weight or a zero offset asks
    // only whether the row exists.
    if (weight && weight_offset) std::memcpy(weight, row.data() + weight_offset, sizeof *weight);
    return true;
}

} // namespace

extern "C" {

int IsStockInstalled(void)
{
    return IsSysKeyYes("ST_INSTAL", "00");
}

int EcItemDefaults(EcItemExtRec *item, char *our_state, const char *item_key, int item_kind)
{
    const int kind = item_table_kind(item_kind);
    const int found = EcReadItemExt(item_key ? item_key : "", item, nullptr, nullptr, kind);
    // A stock item takes its state from its warehouse, while a service carries the state in the
    // row just read.
    if (kind == EC_STOCK) EcItemState(our_state, item_key, kind);
    else copy(our_state, EC_STATE_SIZE, item->ec_our_ssd_state);
    return found;
}

void EcItemState(char *our_state, const char *item_key, int item_kind)
{
    if (item_table_kind(item_kind) != EC_STOCK) {
        EcItemExtRec item;
        EcReadItemExt(item_key ? item_key : "", &item, nullptr, nullptr, item_table_kind(item_kind));
        copy(our_state, EC_STATE_SIZE, item.ec_our_ssd_state);
        return;
    }
    char warehouse[3];
    // The first two characters of a stock key are the warehouse: "01ABC" reads warehouse "01". A
    // null key gives an empty code.
    std::snprintf(warehouse, sizeof warehouse, "%.2s", item_key ? item_key : "");
    EcWarehouseExtRec wh;
    EcReadWarehouseExt(warehouse, &wh);
    copy(our_state, EC_STATE_SIZE, wh.ec_our_ssd_state);
}

void EcLineWeight(double *weight, double *units, double weight_given, const EcItemExtRec *item, int item_found,
                  int line_kind, const char *po_line_key)
{
    *weight = *units = 0;
    // A sales line prefers the item's EC row. Without one it falls back on the weight passed in,
    // and the units stay 0.
    if (line_kind == EC_OP_LINE) {
        if (item_found) {
            *weight = item->ec_weight;
            *units = item->ec_sup_unit_scalor;
        } else {
            *weight = voskround(weight_given, EcWeightDecimals());
        }
        return;
    }
    // Once a purchase-order line is named, the item is not consulted. The order line's EC row
    // comes first, then the weight on the order line itself if IsStEcWeight allows it, and
    // otherwise both values stay 0.
    if (!blank(po_line_key)) {
        PodeteRec po;
        if (EcReadPoLineExt(po_line_key, nullptr, nullptr, &po) == -1) {
            *weight = po.weight;
            *units = po.sup_units;
        } else if (IsStEcWeight()) {
            double line_weight = 0;
            if (read_base(TABLE_PODET, po_line_key, &line_weight, offsetof(PodetRec, weight)))
                *weight = voskround(line_weight, EcWeightDecimals());
        }
        return;
    }
    if (item_found) {
        *weight = item->ec_weight;
        *units = item->ec_sup_unit_scalor;
    }
}

void EcLineFromItem(EcLineExtRec *line, const EcItemExtRec *item, const char *our_state, double weight,
                    double units, int line_kind)
{
    copy(line->commodity_code, item->ec_commodity);
    copy(line->country_of_origin, item->ec_country_origin);
    copy(line->ec_our_ssd_state, our_state ? our_state : "");
    if (line_kind == EC_PO_INV_LINE) {
        line->weight = weight;
        line->supplementary_units = units;
    }
    // EcTransactionDetailScreen tests this mark, and a row that carries it does not have its item
    // fields filled again.
    line->item_filled[0] = '1';
}

void EcLineFromDefaults(EcLineExtRec *line, const EcItemExtRec *item, const EcPartyExtRec *party,
                        const char *our_state, double weight, double units, int line_kind)
{
    copy(line->ec_stat_ind, item->ec_statistic_ind);
    if (line_kind == EC_OP_LINE) copy(line->ec_process_ind, item->ec_process_ind);
    copy(line->ec_delivery_terms, party->ec_deliv_terms);
    copy(line->ec_nat_of_tranac, party->ec_nat_of_tranac);
    copy(line->ec_mode_of_transp, party->ec_mode_of_transp);
    if (line_kind == EC_PO_INV_LINE) copy(line->ec_client_ssd_state, party->ec_state);
    EcLineFromItem(line, item, our_state, 0, 0, line_kind);
    // Only a sales line takes the weight and units passed in; the other kinds start at zero.
    if (line_kind == EC_OP_LINE) {
        line->weight = weight;
        line->supplementary_units = units;
    } else {
        line->weight = line->supplementary_units = 0;
    }
}

int EcGoodsForProcessingWeight(const char *warehouse, const char *item, int line_kind, double *weight)
{
    *weight = 0;
    bool found;
    double held = 0;
    // The warehouse decides where the code is looked up. With a warehouse and stock installed it
    // is a stock item, otherwise a sales or purchase service according to the kind of line.
    if (!blank(warehouse) && IsStockInstalled()) {
        char key[FILE_KEY_LEN + 1];
        StockRecKey1(key, warehouse, item ? item : "");
        found = read_base(TABLE_STOCK, key, &held, offsetof(StockRec, weight));
    } else if (line_kind == EC_OP_LINE) {
        found = read_base(TABLE_OPSERV, item ? item : "", &held, offsetof(OpservRec, weight));
    } else {
        found = read_base(TABLE_POSERV, item ? item : "", nullptr, 0);   // no weight of its own
    }
    // The answer tells only whether the goods exist, so goods can be found and still give weight 0
    // when IsStEcWeight is off.
    if (found && IsStEcWeight()) *weight = voskround(held, EcWeightDecimals());
    return found ? -1 : 0;
}

int EcCheckGoodsForProcessing(const char *warehouse, const char *item, int line_kind, double *weight,
                              int blank_allowed)
{
    *weight = 0;
    // With both fields blank there is nothing to look up. The line check passes 1 here because the
    // goods are optional, and the copy on key 8 passes 0 because it needs goods to copy from.
    if (blank(warehouse) && blank(item)) return blank_allowed ? -1 : 0;
    return EcGoodsForProcessingWeight(warehouse, item, line_kind, weight);
}

}
