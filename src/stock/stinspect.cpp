// Batch details and inspection of a receipt. Whether a receipt is inspected
// follows the item's frequency or the purchase sample plan; the details are
// entered on "batch_inspection", or, for an unattended caller, checked as
// given and reported by code.
#include "stinspect.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders.h"
#include "stbin.h"
#include "stlot.h"
#include "stqueue.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Takes the lot, bin, date and inspection details of a receipt layer, checks them and puts them
// back on the layer. StInspectByFrequency and StInspectBySamplePlan count receipts to decide
// whether this one is inspected, then call StBatchInspect with the inspection fields shown or
// hidden. That function copies the layer into an InspectDetails, gets it accepted by form, by memo
// or by the "ai" check, and only then writes it back. The held-stock values travel through the
// shared stock settings instead of the layer. Key 9 stands for accepted and key 1 for abandoned
// throughout.
constexpr const char *kForm = "batch_inspection";

// Details of the last serial transfer accepted, so that the next serial with the same details can
// skip the form.
InspectDetails g_memo;
bool g_memo_set = false;

StockSettings &settings() { return *StockSettingsBlock(); }

bool is(const char *text, const char *name) { return text && std::strcmp(text, name) == 0; }

bool held_stock_on(const StockRec &stock)
{
    // Held-stock fields exist only for queue methods 'L' and 'F' and for items under batch
    // control; the answer also shifts the field positions on the form.
    const char method = settings().queue_method;
    return IsDa0545Installed() && (method == 'L' || method == 'F') && stock.batch_control[0] != 'N';
}

bool lot_display_only(const StockRec &stock, char movement, const char *module)
{
    const char method = settings().queue_method;
    if (!(IsDa0405Installed() && (method == 'L' || method == 'F') && IsSysKeyYes("STLOTINFO", "00") &&
          stock.batch_control[0] != 'N'))
        return false;
    // Even with the settings on, the lot is locked only for these pairs of movement and module;
    // elsewhere it can be typed.
    return (movement == 'G' && is(module, "po")) || (movement == 'F' && is(module, "bm")) ||
           (movement == 'K' && is(module, "bm"));
}

bool after_today(const char *date)
{
    if (fieldtext::blank(date)) return false;
    gettime();
    // Today itself does not count as after today, and a blank date has already been answered with
    // false.
    return datchk(date) > datchk(Getsysdate());
}

void fill_details(InspectDetails &d, const StqueRec &layer, const StockRec &stock, bool hide)
{
    // StInspectMemo compares these structures byte by byte, so the bytes behind each short text
    // must be zero too.
    std::memset(&d, 0, sizeof d);
    // The warehouse is taken as exactly two characters, without relying on a terminator in the
    // stock row.
    fieldtext::copy(d.warehouse, std::string(stock.warehouse, 2).c_str());
    char key[STOCK_M_KEY1_LEN + 1];
    fieldtext::copy(d.stock_key, StockRecKey1(key, d.warehouse, trimmed(stock.product).c_str()));
    fieldtext::copy(d.lotno, layer.lotno);
    fieldtext::copy(d.bin, layer.bin);
    fieldtext::copy(d.expiry_date, layer.expiry_date);
    fieldtext::copy(d.sell_by, layer.sell_by);
    fieldtext::copy(d.best_before, layer.best_before);
    // With the inspection hidden these four stay empty, and StBatchInspect then must not copy them
    // back.
    if (!hide) {
        fieldtext::copy(d.passed, layer.passed_inspection);
        fieldtext::copy(d.inspector, layer.inspector);
        fieldtext::copy(d.inspection_date, layer.inspection_date);
        fieldtext::copy(d.conformity, layer.conformity);
    }
    const StReceiptExt &receipt = settings().movement.receipt;
    fieldtext::copy(d.status_code, receipt.status_code);
    // A blank held flag becomes "n", since the field check accepts only y or n.
    fieldtext::copy(d.held_flag, fieldtext::blank(receipt.stock_held_flag) ? "n" : receipt.stock_held_flag);
    fieldtext::copy(d.held_reason, receipt.held_reason_code);
}

// The places of the form's input items, in the order they are declared.
constexpr int kBinField = 2;
// These hold only when the held-stock fields are on the form; without them position 6 is the
// passed field. They have to follow any change to the order in StInspectFieldSetup.
constexpr int kStatusField = 6, kHeldField = 7, kReasonField = 8;
// The inspector and the date come right after this field, so they are at 10 and 11 with held stock
// and at 7 and 8 without.
int passed_field(int held_stock) { return held_stock ? 9 : 6; }

void dates_from_expiry(StqueRec &layer)
{
    // Only blank dates are filled, so a date that was entered is kept.
    if (fieldtext::blank(layer.sell_by)) fieldtext::copy(layer.sell_by, layer.expiry_date);
    if (fieldtext::blank(layer.best_before)) fieldtext::copy(layer.best_before, layer.expiry_date);
}

}  // namespace

extern "C" {

void StInspectShowFields(const StqueRec *layer, const StkbinRec *bin, int held, const StInspectSample *sample)
{
    const char *none = nullptr;
    putfield(kForm, "warehouse", trimmed(layer->warehouse, 2).c_str(), none);
    putfield(kForm, "product", trimmed(layer->product, 20).c_str(), none);
    putfield(kForm, "batch_number", trimmed(layer->batch).c_str(), none);
    putfield(kForm, "bin_text", trimmed(bin->description).c_str(), none);
    if (!fieldtext::blank(layer->serial_number)) {
        putfield(kForm, "serial_number", trimmed(layer->serial_number).c_str(), none);
        const std::string caption = fmsg("ser_number", none);
        putfield(kForm, "serial_prompt", caption.c_str(), none);
    }
    if (held)
        for (const char *prompt : {"status_code_prompt", "held_stock_prompt", "held_rsn_prompt"}) {
            const std::string text = fmsg(prompt, none);
            putfield(kForm, prompt, text.c_str(), none);
        }
    if (!sample || !IsDa0199Installed()) return;
    const StWoSample *wo = sample->wo;
    // Sample figures are shown for a works order on 'G' from "st" or 'F' from "bm", or for a
    // purchase plan with a code on 'G' from "po". The works order is tried first.
    const bool wo_sample = wo && ((sample->movement == 'G' && is(sample->module, "st")) ||
                                  (sample->movement == 'F' && is(sample->module, "bm")));
    const bool po_sample = sample->po_plan && sample->movement == 'G' && is(sample->module, "po") &&
                           sample->plan_code && !fieldtext::blank(sample->plan_code);
    if (!wo_sample && !po_sample) return;
    // At 10 percent of 23 with no decimals the sample is 2.3, shown as 3 for a works order and as
    // 2 for a purchase plan.
    const double percent = wo_sample ? wo->percent : sample->po_plan->percent;
    const int decimals = settings().qty_decimals;
    putfield(kForm, "sample_plan", wo_sample ? wo->plan_code : sample->plan_code, none);
    putfield(kForm, "sample_percent", fieldtext::printed("%-6.2f", percent).c_str(), none);
    // A works order's sample is rounded up, a purchase plan's to the nearest.
    const double quantity = wo_sample ? StInspectSampleQuantity(percent, layer->total_quantity, decimals)
                                      : voskround(percent / 100.0 * layer->total_quantity, decimals);
    putfield(kForm, "sample_quantity", fieldtext::printed("%20.*f", decimals, quantity).c_str(), none);
    for (const char *prompt : {"sample_plan_prompt", "sample_perc_prompt", "sample_qty_prompt"}) {
        const std::string text = fmsg(prompt, none);
        putfield(kForm, prompt, text.c_str(), none);
    }
}

// Ties the form's items to the buffers in d, so d must stay in place while the form is in use.
// Returns the number of items: 5 at least, 3 more with held stock and 4 more when the inspection
// is shown, 12 in full.
int StInspectFieldSetup(InspectDetails *d, int hide, int held, int lot_shown_only)
{
    AccessClear();
    int n = 0;
    AccessScreen(++n, "lot_number", 0, d->lotno, lot_shown_only ? "-S10" : "S10");
    AccessScreen(++n, "bin", 0, d->bin, "S10");
    AccessScreen(++n, "expires", 0, d->expiry_date, "D8");
    AccessScreen(++n, "sell_by", 0, d->sell_by, "D8");
    AccessScreen(++n, "best_before", 0, d->best_before, "D8");
    if (held) {
        AccessScreen(++n, "status_code", 0, d->status_code, "S10");
        AccessScreen(++n, "held_stock", 0, d->held_flag, "Y1");
        AccessScreen(++n, "held_rsn_code", 0, d->held_reason, "S10");
    }
    if (!hide) {
        AccessScreen(++n, "passed", 0, d->passed, "S1");
        AccessScreen(++n, "inspector", 0, d->inspector, "S4");
        AccessScreen(++n, "date", 0, d->inspection_date, "D8");
        AccessScreen(++n, "certificate", 0, d->conformity, "S20");
    }
    return n;
}

void StInspectFieldHelp(InspectDetails *d, int held, int bins_controlled, StkbinRec *bin)
{
    const int at = *Getfieldnum();
    char description[64] = "";
    // The held test has to stay with the position, because without held stock positions 6 and 8
    // are the passed field and the inspection date.
    if (held && at == kStatusField) NarrativeCodeLookup("062", d->status_code, description);
    else if (held && at == kReasonField) NarrativeCodeLookup("063", d->held_reason, description);
    else if (at == kBinField && bins_controlled) {
        if (StBinBrowse(-1, d->warehouse, d->bin, bin))
            putfield(kForm, "bin_text", trimmed(bin->description).c_str());
    } else
        fpopmsg("no_browse");
}

// Runs one round of the form. Returns 1 when the user leaves, 9 when the details pass the check,
// and 0 when the caller should ask again, as after help, a wrong key or a failed check.
int StInspectInput(InspectDetails *d, int hide, int held, int bins_controlled, int lot_shown_only, int *bin_on_file,
                   StkbinRec *bin)
{
    const char *none = nullptr;
    StInspectFieldSetup(d, hide, held, lot_shown_only);
    newput();
    const std::string legend = fmsg(held ? "list_129a" : bins_controlled ? "list_129" : "list_19", none);
    fkeys(legend.c_str(), "");
    // Key 2 is offered only where there is something to look up: bins, or the held-stock codes.
    if (held || bins_controlled) allowkey(1, 2, 9, 0);
    else allowkey(1, 9, 0);
    WRecordSourceLocation("NEWGET", "stinspect", __LINE__);
    const int key = newget();
    if (key == 1) return 1;
    if (key == 2) {
        StInspectFieldHelp(d, held, bins_controlled, bin);
        return 0;
    }
    if (key != 9) {
        bell();
        return 0;
    }
    // The check answers with the position of the field at fault, which becomes the current field
    // for the next round.
    const int back = StInspectFieldCheck(d, hide, held, bins_controlled, bin_on_file, bin);
    if (back == 0) return 9;
    *Getfieldnum() = back;
    return 0;
}

// Operation 0 forgets the details, 1 stores a copy and 2 answers -1 if the record matches the
// stored one, else 0. The record is read for 1 and 2, so it must be set there.
int StInspectMemo(int operation, const InspectDetails *record)
{
    switch (operation) {
    case 0: StInspectMemoClear(); return 0;
    case 1:
        g_memo = *record;
        g_memo_set = true;
        return 0;
    case 2: {
        if (!g_memo_set) return 0;
        // From the stock key on: the warehouse alone does not count.
        const size_t from = offsetof(InspectDetails, stock_key);
        return std::memcmp(reinterpret_cast<const char *>(record) + from,
                           reinterpret_cast<const char *>(&g_memo) + from, sizeof g_memo - from) == 0
                   ? -1
                   : 0;
    }
    default: return 0;
    }
}

void StInspectMemoClear(void)
{
    std::memset(&g_memo, 0, sizeof g_memo);
    g_memo_set = false;
}

// Reports one code at most: 5 if passed is neither y nor n, 6 if a pass lacks its inspector or
// date, 7 if that date is after today. It returns nothing, so the caller goes on either way.
void StInspectCheckAi(const InspectDetails *d)
{
    const char passed = d->passed[0];
    if (passed != 'y' && passed != 'Y' && passed != 'n' && passed != 'N') {
        StGoodsInError("ai", 5, nullptr, "");
        return;
    }
    if (passed != 'y' && passed != 'Y') return;
    if (fieldtext::blank(d->inspector) || fieldtext::blank(d->inspection_date)) StGoodsInError("ai", 6, nullptr, "");
    else if (after_today(d->inspection_date)) StGoodsInError("ai", 7, nullptr, "");
}

double StInspectSampleQuantity(double percent, double quantity, int decimals)
{
    // A negative quantity gives a sample of zero.
    const double sample = percent / 100.0 * quantity;
    return StRoundUp(sample < 0 ? 0 : sample, decimals);
}

// Returns 0 when everything is in order, otherwise the position of the first field to correct. It
// also tidies d on the way: the held flag is made lower case and an unneeded reason is cleared.
int StInspectFieldCheck(InspectDetails *d, int hide, int held_stock, int bins_controlled, int *bin_on_file,
                        StkbinRec *bin)
{
    const char *none = nullptr;
    const int passed_at = passed_field(held_stock);
    if (bins_controlled) {
        *bin_on_file = StBinCheckOnFile(-1, d->warehouse, d->bin, bin) != 0;
        // The bin check can end on another key than 9, which sends the user back to the bin.
        if (*Getgotkey() != 9) return kBinField;
    }
    if (!fieldtext::blank(d->bin) && !StBinCheckNumber(d->bin, 0)) return kBinField;
    if (held_stock) {
        // Adding 32 turns an ASCII capital into its small letter: 'Y' is 89 and 'y' is 121.
        if (d->held_flag[0] == 'Y' || d->held_flag[0] == 'N') d->held_flag[0] = static_cast<char>(d->held_flag[0] + 32);
        if (d->held_flag[0] != 'y' && d->held_flag[0] != 'n') {
            fpopmsg("invalid_held_stock", none);
            return kHeldField;
        }
        if (!fieldtext::blank(d->status_code) && !CheckNarrativeCode("062", trimmed(d->status_code).c_str(), -1, 0))
            return kStatusField;
        // Stock that is not held keeps no reason. For held stock a blank reason is accepted, but
        // one that is entered must be on file.
        if (d->held_flag[0] == 'n') fieldtext::copy(d->held_reason, "");
        else if (!fieldtext::blank(d->held_reason) &&
                 !CheckNarrativeCode("063", trimmed(d->held_reason).c_str(), -1, 0))
            return kReasonField;
    }
    if (hide) return 0;
    const char passed = d->passed[0];
    if (passed != 'y' && passed != 'Y' && passed != 'n' && passed != 'N') {
        fpopmsg("pass_invalid", none);
        return passed_at;
    }
    // A failed inspection needs neither inspector nor date.
    if (passed == 'n' || passed == 'N') return 0;
    if (fieldtext::blank(d->inspector) || fieldtext::blank(d->inspection_date)) {
        fpopmsg("must_enter_insp", none);
        return passed_at + 1;
    }
    if (after_today(d->inspection_date)) {
        // A future date is only a warning: key 9 accepts it, anything else returns to the date
        // field. The key list set here is replaced when StInspectInput starts its next round.
        allowkey(1, 9, 0);
        const std::string line = fmsg("warn_insp_date", none);
        const std::string legend = fmsg("list_19b", none);
        if (poplist(line.c_str(), legend.c_str(), none) != 9) return passed_at + 2;
    }
    return 0;
}

// Returns -1 when the receipt may go on and 0 when the user left the form or it could not be
// opened. A nonzero hide leaves the inspection fields out.
int StBatchInspect(int hide, StqueRec *layer, int unattended, StockRec *stock, const char *plan_code,
                   StPoSamplePlan *po_plan, StWoSample *wo, char movement, const char *module, int memo,
                   const char *context)
{
    const StockSettings &s = settings();
    InspectDetails d;
    fill_details(d, *layer, *stock, hide != 0);
    // With no bins, batch details or inspection in use, or with an unattended caller, there is
    // nothing to ask: only blank sell-by and best-before dates are filled.
    if ((s.bin_control[0] == 'N' && s.batch_info == 'N' && s.inspection == 'N') || unattended) {
        dates_from_expiry(*layer);
        return -1;
    }
    const bool ai = is(context, "ai");
    const bool held = held_stock_on(*stock);
    const bool bins = s.bin_control[0] != 'N';
    AppContextScope app("st", "lifo_fifo");
    if (!ai && openform(kForm) != NOERROR) return 0;
    StkbinRec bin;
    std::memset(&bin, 0, sizeof bin);
    int bin_on_file = 0;
    if (bins) {
        KeepStatus keep;
        const int h = FileHandle(TABLE_STKBIN, 2);
        char key[FILE_KEY_LEN + 1];
        StkbinRecKey1(key, d.warehouse, trimmed(d.bin).c_str());
        // Gives the form its bin description. When the form is skipped for "ai" or by the memo,
        // this read also decides whether the bin's status is updated below.
        bin_on_file = h >= 0 && AReadRow(h, DBI_READ_D, key, 1, 0, bin) >= 0;
    }
    const bool serial_transfer = is(context, "aw") && movement == 'T' && !fieldtext::blank(layer->serial_number);
    int key = 0;
    if (ai) {
        StInspectCheckAi(&d);
        // A reported error does not stop the entry: the details are still written to the layer.
        key = 9;
    } else if (serial_transfer && memo && StInspectMemo(2, &d)) {
        key = 9;
    } else {
        const StInspectSample sample{movement, module, plan_code, po_plan, wo};
        StInspectShowFields(layer, &bin, held, &sample);
        *Getfieldnum() = 1;
        // A transfer's inspection bin remembered for its batch and product
        // (bin zones) is taken without asking.
        const bool zone_transfer = (movement == 'T' || movement == 'N') && IsDa0771Installed();
        const bool remembered = zone_transfer && StInspBinMemo(-1, layer->batch, layer->product, d.bin) != 0;
        if (remembered) key = 9;
        const bool lot_only = lot_display_only(*stock, movement, module);
        while (key != 1 && key != 9)
            key = StInspectInput(&d, hide != 0, held, bins, lot_only, &bin_on_file, &bin);
        // Stored only after the user was asked and accepted, so leaving the form remembers no bin.
        if (key == 9 && zone_transfer && !remembered) StInspBinMemo(0, layer->batch, layer->product, d.bin);
        allowkey(0);
        fkeys("", "");
    }
    if (key == 9) {
        // When hidden, d holds empty inspection fields; copying them would wipe the "Y" and the
        // date the callers have just put on the layer.
        if (!hide) {
            // The checks accept either case, but the layer gets a capital.
            char passed[2] = {static_cast<char>(d.passed[0] == 'y' ? 'Y' : d.passed[0] == 'n' ? 'N' : d.passed[0]),
                              '\0'};
            fieldtext::copy(layer->passed_inspection, passed);
            fieldtext::copy(layer->inspector, d.inspector);
            fieldtext::copy(layer->inspection_date, d.inspection_date);
            fieldtext::copy(layer->conformity, d.conformity);
        }
        fieldtext::copy(layer->lotno, d.lotno);
        fieldtext::copy(layer->bin, d.bin);
        fieldtext::copy(layer->expiry_date, d.expiry_date);
        fieldtext::copy(layer->sell_by, d.sell_by);
        fieldtext::copy(layer->best_before, d.best_before);
        // Has to follow the copies above, which would otherwise overwrite the filled dates with
        // blanks.
        dates_from_expiry(*layer);
        if (held && !ai) {
            // The layer does not receive these three here; they go back to the shared receipt
            // block that fill_details read them from.
            StReceiptExt &receipt = settings().movement.receipt;
            fieldtext::copy(receipt.status_code, d.status_code);
            fieldtext::copy(receipt.stock_held_flag, d.held_flag);
            fieldtext::copy(receipt.held_reason_code, d.held_reason);
        }
        // For "ai" the status is set only if a bin was given. A transfer under bin zones updates
        // it only when StInspBinIsNew says so for the batch and product; other movements update it
        // each time.
        if (bins && bin_on_file) {
            if (ai) {
                if (!fieldtext::blank(d.bin)) StBinSetStatus(-1, &bin, 1, context);
            } else if (!((movement == 'T' || movement == 'N') && IsDa0771Installed()) ||
                       StInspBinIsNew(layer->batch, layer->product)) {
                StBinUpdateStatus(-1, &bin, 1);
            }
        }
        // Stored whatever the memo argument says; that argument only controls whether stored
        // details may replace the form.
        if (serial_transfer) StInspectMemo(1, &d);
    }
    // Runs for accepted and abandoned details alike, so a bin row is not left locked after the
    // user quits.
    if (bins) {
        KeepStatus keep;
        const int h = FileHandle(TABLE_STKBIN, 2);
        if (h >= 0) dbi_unlock(h, 0);
    }
    if (!ai) closform(kForm);
    return key == 9 ? -1 : 0;
}

int StInspectByFrequency(const char *module, StockRec *stock, StWoSample *wo, StqueRec *layer, char movement,
                         int memo, const char *context)
{
    ++stock->inspect_counter;
    // With a frequency of 5 and a counter at 0, four receipts pass uninspected and the fifth is
    // inspected. A frequency below 1 means no inspection.
    if (stock->inspect_counter < stock->inspect_frequency || stock->inspect_frequency < 1) {
        fieldtext::copy(layer->passed_inspection, "Y");
        fieldtext::copy(layer->inspection_date, layer->date_received);
        // A receipt passed without inspection still shows the form, for its lot, bin and dates,
        // when it comes from one of these modules; others finish here.
        if (!is(module, "po") && !is(module, "op") && !is(module, "bm")) return -1;
        return StBatchInspect(-1, layer, 0, stock, "", nullptr, wo, movement, module, memo, context);
    }
    stock->inspect_counter = 0;
    fieldtext::copy(layer->passed_inspection, "N");
    return StBatchInspect(0, layer, 0, stock, "", nullptr, wo, movement, module, memo, context);
}

// Works like StInspectByFrequency but counts on the purchase plan, and takes the count back if the
// receipt is abandoned. Nonzero means the receipt goes on.
int StInspectBySamplePlan(const char *plan_code, StPoSamplePlan *plan, StqueRec *layer, char movement,
                          const char *module, StockRec *stock, StWoSample *wo, int memo, const char *context)
{
    plan->since_last += 1;
    int result;
    if (plan->since_last < plan->frequency || plan->frequency <= 0) {
        fieldtext::copy(layer->passed_inspection, "Y");
        fieldtext::copy(layer->inspection_date, layer->date_received);
        result = StBatchInspect(-1, layer, 0, stock, plan_code, plan, wo, movement, module, memo, context);
    } else {
        fieldtext::copy(layer->passed_inspection, "N");
        result = StBatchInspect(0, layer, 0, stock, plan_code, plan, wo, movement, module, memo, context);
        // Reset only on success: with a frequency of 3 and a count of 2, an abandoned inspection
        // goes from 3 back to 2, so the next receipt is inspected again.
        if (result) plan->since_last = 0;
    }
    if (!result) {
        // The receipt did not happen: the plan's counts go back.
        plan->since_last -= 1;
        // Receipts and quantity are not raised in this function, so the caller must have added
        // this receipt to the plan before the call.
        plan->receipts -= 1;
        plan->quantity -= layer->total_quantity;
    }
    return result;
}

}  // extern "C"
