// Labels of a receipt. They are printed once the receipt is kept, onto a
// spool of the receipt's own or one shared between receipts, so a run of
// receipts can print all its labels as one job.
#include "stlabels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "ean.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stkeys.h"
#include "stpallet.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Ends the variable argument lists of the form and print calls. It is typed as a pointer because a
// bare 0 would be passed as an int, which need not have a pointer's size.
constexpr const char *kNone = nullptr;
constexpr const char *kLabelDef = "674e8761-8735-4a87-b413-d5533272d94e";
constexpr int kLabelSpoolClass = 31;

// Kept between receipts. StLabelOptions fills the options, StLabelSpool looks after the spool
// fields and StGoodsInLabels reads both, so the options have to be set before the first receipt:
// while options[0] is empty no label is printed.
struct LabelState {
    std::string options[4];   // print labels, own spool, the third option, spool name
    std::string open_name;    // the name the open spool was opened under
    // Compared with the spool name option to decide whether an open shared spool can go on. It may
    // be empty where open_name holds the default title.
    std::string last_name;    // the spool name of the last label run
    int channel = 0;
    int spool_id = 0;
    bool open = false;
};
LabelState g;

void forget()
{
    // The spool is closed first, as the assignment below wipes the channel and id needed to close
    // it.
    if (g.open) spoolcl(g.channel, g.spool_id);
    g = LabelState{};
}
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

std::string amount(int decimals, double value) { return fieldtext::printed("%-20.*f", decimals, value); }

bool pallets_on(const StockRec *stock)
{
    const char method = StockSettingsBlock()->queue_method;
    return IsDa0405Installed() && (method == 'L' || method == 'F') && IsSysKeyYes("STPALINFO", "00") &&
           stock && stock->batch_control[0] != 'N';
}

// Where pallets_on holds, movement F prints pallets for every module, G for all but st, and K for
// bm alone. A null module counts as neither, which still lets F and G through.
bool prints_pallets(const char *module, char movement, const StockRec *stock)
{
    const bool st = module && std::strcmp(module, "st") == 0, bm = module && std::strcmp(module, "bm") == 0;
    return pallets_on(stock) && (movement == 'F' || (movement == 'G' && !st) || (movement == 'K' && bm));
}

std::string ean_of(int kind, const StockRec &item)
{
    EanField field;
    std::memset(&field, 0, sizeof field);
    EanPrepare(kind, trimmed(item.warehouse, 2).c_str(), trimmed(item.product).c_str(), &field);
    return EanRead(0, &field) ? trimmed(field.number) : "";
}

// Asks for the number of box labels: the number, or 0 when abandoned.
int ask_label_count(const char *product)
{
    if (openform("print_labels") != NOERROR) return 0;
    putfield("print_labels", "product", fieldtext::printed("%-20.20s", product).c_str(), kNone);
    char text[8] = "";
    int key = 0;
    do {
        allowkey(1, 9, 0);
        key = getfield("number_of_labels", "N3", text);
    } while (key != 1 && key != 9);
    allowkey(0);
    closform("print_labels");
    // Key 9 on an empty field also gives 0, since atoi of an empty text is 0; the caller then
    // prints nothing.
    return key == 9 ? std::atoi(text) : 0;
}

// The spool the labels go to: the receipt's own, or the shared one while its
// name stays the same.
bool spool_for_labels()
{
    const bool own = g.options[1] == "y";
    const std::string name = g.options[3];
    // With shared spool A open, an empty name or A again carries on with it; name B, or the
    // own-spool option, closes it and opens another.
    if (!own && g.open && (name.empty() || name == g.last_name)) return true;
    // StLabelSpool(1) does nothing while a spool is open, so the old one must be closed first.
    if (g.open) StLabelSpool(2);
    StLabelSpool(1);
    return g.open;
}

}  // namespace

extern "C" {

// Each argument works both ways: text in it becomes the remembered option, a blank buffer is
// filled with the remembered one, a null is skipped. A blank therefore never clears an option. The
// buffers need room for the sizes below; a flag keeps one character, so "yes" is stored as "y".
void StLabelOptions(char *print_labels, char *own_spool, char *third, char *spool_name)
{
    char *given[4] = {print_labels, own_spool, third, spool_name};
    const size_t size[4] = {2, 2, 2, ST_LABEL_SPOOL_NAME + 1};
    for (int i = 0; i < 4; ++i) {
        if (!given[i]) continue;
        const std::string text = trimmed(given[i]);
        if (!text.empty()) g.options[i] = text.substr(0, size[i] - 1);
        else std::snprintf(given[i], size[i], "%s", g.options[i].c_str());
    }
}

// 1 opens, 2 closes, other values only report. The result is the open spool's name, or empty when
// none is open, which is also how a failed open shows. It points into the shared state, so it must
// be used before the spool is closed or the state is reset.
const char *StLabelSpool(int operation)
{
    if (operation == 1 && !g.open) {
        const std::string title = g.options[3].empty() ? std::string("labels") : g.options[3];
        if (spoolopn(kLabelSpoolClass, title.c_str(), &g.channel, &g.spool_id, kLabelDef) == 0) {
            g.open = true;
            g.open_name = title;
        }
    } else if (operation == 2 && g.open) {
        spoolcl(g.channel, g.spool_id);
        g.open = false;
        g.open_name.clear();
        g.spool_id = 0;
    }
    return g.open ? g.open_name.c_str() : "";
}

int StLabelSpoolId(void) { return g.open ? g.spool_id : 0; }

// Fills the main block of one label. The layer must not be null; the other records may be. A stock
// item without its record goes down the service branch, so with no service either, the code and
// the layer's data still print while unit, description and measures stay empty.
void StReceiptDetailPrint(int stock_item, const char *product, double quantity, const StqueRec *layer,
                          const StReceiptExt *ext, const StockRec *item, const void *, const PoservRec *service,
                          const void *, const PlsuppRec *supplier)
{
    const bool stock = stock_item && item;
    const StockRec blank_item{};
    const PoservRec blank_service{};
    const PlsuppRec blank_supplier{};
    const StockRec &i = stock ? *item : blank_item;
    const PoservRec &s = service ? *service : blank_service;
    const PlsuppRec &p = supplier ? *supplier : blank_supplier;
    // A stock code is set to the right in 20 places: AB12 gets sixteen blanks before it.
    const std::string code = stock ? fieldtext::printed("%20.20s", product) : trimmed(product);
    const std::string unit = stock ? trimmed(i.stock_unit) : trimmed(s.unit);
    const std::string desc = stock ? trimmed(i.description) : trimmed(s.desc_1);
    const std::string long_desc = stock ? trimmed(i.long_desc) : trimmed(s.desc_2);
    const std::string a = stock ? trimmed(i.anal_a) : trimmed(s.anal_1);
    const std::string b = stock ? trimmed(i.anal_b) : trimmed(s.anal_2);
    const std::string c = stock ? trimmed(i.anal_c) : trimmed(s.anal_3);
    const std::string receipt_time = IsDa0526Installed() && ext ? trimmed(ext->txntime) : "";
    const bool eans = stock && IsDa0658Installed();
    const std::string ean[4] = {eans ? ean_of(EAN_RECEIPT, i) : "", eans ? ean_of(EAN_DESPATCH, i) : "",
                                eans ? ean_of(EAN_STOCK, i) : "", eans ? ean_of(EAN_CONSUMER, i) : ""};
    const auto measure = [&](double v) { return stock ? amount(9, v) : std::string(); };
    // Names and values alternate up to the closing null. The temporary strings live until the
    // whole call ends, so their c_str() pointers hold while it prints. Weight is for the full
    // quantity: 12 units of 2.5 print 30.00, with 2.50 as weight_unit.
    printfld("main", "product_code", code.c_str(), "receipt_date", trimmed(layer->date_received).c_str(), "quantity",
             amount(2, quantity).c_str(), "alpha_code", stock ? trimmed(i.alpha).c_str() : "", "catalogue_number", "",
             "description", desc.c_str(), "long_description", long_desc.c_str(), "batch_number",
             trimmed(layer->batch).c_str(), "lot_number", trimmed(layer->lotno).c_str(), "expiry_date",
             trimmed(layer->expiry_date).c_str(), "bin_number", trimmed(layer->bin).c_str(), "warehouse",
             trimmed(layer->warehouse, 2).c_str(), "unit", unit.c_str(), "weight",
             stock ? amount(2, quantity * i.weight).c_str() : "", "supplier", trimmed(layer->source).c_str(),
             "supplier_name", trimmed(p.name).c_str(), "analysis_a", a.c_str(), "analysis_b", b.c_str(),
             "analysis_c", c.c_str(), "receipt_time", receipt_time.c_str(), "receipt_ean", ean[0].c_str(),
             "despatch_ean", ean[1].c_str(), "stock_ean", ean[2].c_str(), "consumer_ean", ean[3].c_str(),
             "weight_unit", stock ? amount(2, i.weight).c_str() : "", "shelf_life",
             stock ? amount(5, i.shelf_life).c_str() : "", "length", measure(i.measure_1).c_str(), "width",
             measure(i.measure_2).c_str(), "height", measure(i.measure_3).c_str(), "inspector",
             stock ? trimmed(layer->inspector).c_str() : "", "inspection_date",
             stock ? trimmed(layer->inspection_date).c_str() : "", "sell_by_date",
             stock ? trimmed(layer->sell_by).c_str() : "", "best_before_date",
             stock ? trimmed(layer->best_before).c_str() : "", kNone);
}

void StGoodsInLabels(const char *module, char movement, int stock_item, const char *item_key, double quantity,
                     const StqueRec *layer, const StReceiptExt *ext)
{
    AppContextScope context("sy", "goods_in_labels");
    StLabelOptions(nullptr, nullptr, nullptr, nullptr);
    if (g.options[0] != "y") return;
    StockRec item{};
    PoservRec service{};
    PlsuppRec supplier{};
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item_key ? item_key : "");
    const std::string product = stock_item ? trimmed(stkeys::stock_parts(key).product.c_str()) : trimmed(key);
    const int labels = ask_label_count(product.c_str());
    fkeys("", "");
    if (labels <= 0) return;
    // A record that is not found does not stop the labels; they print with its fields empty.
    const bool have_item = stock_item ? FileReadRow(TABLE_STOCK, 3, 'D', 1, key, 0, item) != 0
                                      : FileReadRow(TABLE_POSERV, 3, 'D', 1, key, 0, service) != 0;
    const bool have_supplier = [&] {
        if (fieldtext::blank(layer->source)) return false;
        char supplier_key[FILE_KEY_LEN + 1];
        fieldtext::copy(supplier_key, trimmed(layer->source).c_str());
        return FileReadRow(TABLE_PLSUPP, 3, 'D', 1, supplier_key, 0, supplier) != 0;
    }();
    if (!spool_for_labels()) return;
    useprint("label", g.channel);
    useprint("label_tail", g.channel);
    const StockRec *stock = stock_item && have_item ? &item : nullptr;
    const PoservRec *serv = !stock_item && have_item ? &service : nullptr;
    const PlsuppRec *supp = have_supplier ? &supplier : nullptr;
    const std::string total = std::to_string(labels);
    for (int n = 1; n <= labels; ++n) {
        StReceiptDetailPrint(stock_item, product.c_str(), quantity, layer, ext, stock, nullptr, serv, nullptr, supp);
        printfld("box_count", "box", std::to_string(n).c_str(), "total_box", total.c_str(), kNone);
    }
    // After the box labels comes one more label for each row of the pallet work file. Its main
    // block repeats the receipt's full quantity; the pallet's own goes into pallet_count.
    if (stock && prints_pallets(module, movement, stock)) {
        const int h = StPalletWorkFile(0, 0);
        char at[FILE_KEY_LEN + 1] = "";
        PalletWorkRow pallet;
        for (int mode = DBI_READ_F; h >= 0 && ARead(h, mode, at, 1, 0, &pallet, sizeof pallet) >= 0;
             mode = DBI_READ_N) {
            StReceiptDetailPrint(stock_item, product.c_str(), quantity, layer, ext, stock, nullptr, nullptr,
                                 nullptr, supp);
            printfld("pallet_count", "pallet_number", trimmed(pallet.pallet_number).c_str(), "pallet_quantity",
                     amount(2, pallet.quantity).c_str(), kNone);
        }
    }
    endprint("label_tail");
    endprint("label");
    // A shared spool stays open here for the next receipt, which spool_for_labels may then go on
    // using.
    if (g.options[1] == "y") StLabelSpool(2);
    g.last_name = g.options[3];
}

}  // extern "C"
