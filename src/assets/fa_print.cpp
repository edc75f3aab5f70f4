// The print of one asset template with everything known about it: its
// document and supplier or customer, and the asset it made or will make.
#include <cctype>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fa_internal.h"
#include "fatemplates.h"
#include "fieldtext.h"
#include "korel.h"
#include "korprint.h"
#include "oprecs.h"
#include "plrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "slrecs.h"
#include "typedrow.h"

namespace {

// A supplier's or a customer's address as the header prints it.
struct Address {
    // These stay empty when the supplier or customer cannot be read, so the header then prints
    // blank address lines.
    std::string lines[5], postcode, town, county, region, iso, country;
};

// A template because supplier and customer records are different types that use the same names for
// their address fields.
template <typename Rec>
Address address_of(const Rec &r)
{
    Address a;
    const char *const lines[5] = {r.address_1, r.address_2, r.address_3, r.address_4, r.address_5};
    // The width of address_1 serves for all five lines, so the five fields must stay the same
    // size. The one taken off each size leaves out the terminator.
    for (int i = 0; i < 5; ++i) a.lines[i] = fieldtext::trimmed(lines[i], sizeof r.address_1 - 1);
    a.postcode = fieldtext::trimmed(r.postcode, sizeof r.postcode - 1);
    a.town = fieldtext::trimmed(r.town_city, sizeof r.town_city - 1);
    a.county = fieldtext::trimmed(r.county, sizeof r.county - 1);
    a.region = fieldtext::trimmed(r.state_region, sizeof r.state_region - 1);
    a.iso = fieldtext::trimmed(r.iso_country, sizeof r.iso_country - 1);
    a.country = fieldtext::trimmed(r.country, sizeof r.country - 1);
    return a;
}

std::string amount(const FaIntegrationCtx *ctx, double value)
{
    return fieldtext::printed("%20.*f", ctx->valueDecimals, value);
}

std::string text(const char *field, size_t width) { return fieldtext::trimmed(field, width); }

}  // namespace

extern "C" {

// Gathers the related records first, then opens the spool, prints the header and the body and
// closes it. Records that cannot be read leave blanks in the print; only a spool that fails to
// open or close makes the result 0.
int FaPrintTemplate(const char *form, const void *templateRec, const void *extension, const FaIntegrationCtx *ctx,
                    const FaAssetFileSet *set)
{
    AppContextScope app("fa", "fa_integration");
    const FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    // The extension is optional. Without it the module is blank, so the template prints as a
    // purchase-ledger one.
    const FatempX x = extension ? typedrow::record_of<FatempX>(extension) : FatempX{};

    // 1-2: the asset, the categories, the supplier or customer.
    FamastRec asset{};
    // True only when the template is history and its asset could also be read. Every choice below
    // between asset and template values rests on this, so a missing asset falls back to the
    // template.
    const bool applied = t.status[0] == '1' && FaReadTemplateAsset(&t, set, &asset);
    FadepRec dep{};
    FaReadDepCategory(fieldtext::printed("%-3.3s", t.dep_category).c_str(), &dep, set);
    const std::string module = text(x.fat_module, sizeof x.fat_module - 1);
    // Decides whether the account is looked up as a customer or as a supplier, and which header
    // fields are printed.
    const bool sales = IsDa0476Installed() && (module == "op" || module == "sl");
    Address address;
    if (sales) {
        SlcustRec customer{};
        if (FaReadCustomer(t.account, &customer, ctx)) address = address_of(customer);
    } else {
        PlsuppRec supplier{};
        if (FaReadSupplier(t.account, &supplier, ctx)) address = address_of(supplier);
    }
    const char *category_of = applied ? asset.nl_category : t.nl_category;
    FanlcatRec category{};
    const std::string category_text =
        fa::read_category(ctx->faDir, fieldtext::printed("%-4.4s", t.nl_category).c_str(), category)
            ? text(category.description, sizeof category.description - 1)
            : "";
    const std::string approval = FaTemplateApprovalText(x.fat_approved[0], t.status[0]);

    // 3: the spool.
    int channel = 0, spool_id = 0;
    // The spool is opened before the popup, so this early return has neither a popup to take down
    // nor a channel to close.
    if (spoolopn(1, getprog(), &channel, &spool_id, "fa_template") < 0) {
        fpopmsg("fa_print_failed", prt_last_failure());
        return 0;
    }
    popup("printing_in_progress");
    gettime();
    // Taken once, so that the header and the body carry the same date and time.
    const std::string date = Getsysdate(), time = Getsystime();

    // 4: the header.
    useprint("template_details", channel);
    fa::PrintFields head;
    head.add("tempno", 0, text(t.template_code, 8), "");
    head.add("date", 0, date, "");
    head.add("time", 0, time, "");
    head.add("status", 0, t.status[0] == '0' ? "TEMPLATE PENDING" : "TEMPLATE HISTORY", "");
    // A sales order line's template keeps the line's key: order and line.
    char order_no[sizeof(OpheadRec::order_no)], order_line[sizeof(OpdetRec::line_no)];
    // The two parts are used only for module "op"; for the other modules they are split off and
    // left alone.
    OpdetRecSplitKey1(x.fat_orderkey, order_no, order_line);
    if (!sales) {
        head.add("type", 0, t.line_kind[0] == '0' ? "     P/L Invoice Header" : "     P/L Invoice Detail", "");
        head.add("batch", 0, text(t.batch_no, 6), "");
        head.add("invoice", 0, text(t.invoice_no, 10), "");
        head.add("batch_p", 0, fmsg("batch_no", 0), "");
        head.add("supplier_p", 0, fmsg("supp_no", 0), "");
        head.add("invoice_p", 0, fmsg("plinv_no", 0), "");
    } else {
        head.add("type", 0, fmsg(module == "op" ? "sales_order_det" : "slinv_det", 0), "S32");
        head.add("temp_type", 0, FaTemplateTypeWord(x.fat_template_type[0]), "S16");
        head.add("supplier_p", 0, fmsg("cust_no", 0), "S16");
        // An order has no batch or invoice, so the order number goes into the invoice field and
        // the line number into the batch field, each with its own caption.
        if (module == "op") {
            head.add("invoice_p", 0, fmsg("order_no", 0), "S16");
            head.add("batch_p", 0, fmsg("order_line_no", 0), "S16");
            head.add("batch", 0, fieldtext::trimmed(order_line), "S8");
            head.add("invoice", 0, fieldtext::trimmed(order_no), "S10");
        } else {
            head.add("invoice_p", 0, fmsg("slinv_no", 0), "S16");
            head.add("batch_p", 0, fmsg("batch_no", 0), "S16");
            head.add("batch", 0, text(t.batch_no, 6), "S8");
            head.add("invoice", 0, text(t.invoice_no, 10), "S10");
        }
        // Proceeds and disposal date belong to disposals only. The type is compared in upper case,
        // as FaTemplateTypeWord does, so 'd' and 'D' print alike.
        if (std::toupper(static_cast<unsigned char>(x.fat_template_type[0])) == 'D') {
            head.add("proceeds_p", 0, fmsg("proceeds", 0), "S20");
            head.add("proceeds", 0, fieldtext::printed("%10.2f", x.fat_proceeds), "S10");
            head.add("dispdate_p", 0, fmsg("disp_date", 0), "S20");
            head.add("disp_date", 0, text(x.fat_disp_date, sizeof x.fat_disp_date - 1), "S8");
        }
    }
    head.add("supp", 0, text(t.account, 8), "S8");
    head.add("ref", 0, text(t.reference, 10), "S10");
    for (int i = 0; i < 5; ++i)
        head.add(("supp_ln" + std::to_string(i + 1)).c_str(), 0, address.lines[i], "S64");
    head.add("postcode", 0, address.postcode, "S64");
    head.add("town_city", 0, address.town, "S64");
    head.add("county", 0, address.county, "S64");
    head.add("state_region", 0, address.region, "S64");
    head.add("iso_country_code", 0, address.iso, "S2");
    head.add("country", 0, address.country, "S64");
    head.add("template_approved", 0, approval, "S20");
    // The fields are only collected until here; head has to live until this call, because it owns
    // their texts.
    head.print("td_sub1");

    // 5: the body.
    useprint("F10_print", channel);
    // Stays empty when the depreciation category cannot be read, since FaShowLife then writes
    // nothing.
    char life[80] = "";
    // Besides filling life for the print, this also puts the text into the "life" field of the
    // caller's form.
    FaShowLife(set, &t, form, life);
    const std::string not_allocated = fieldtext::blank(t.asset_no, 14) ? fmsg("not_allocated", 0) : "";
    fa::PrintFields sub1;
    sub1.add("date", 0, date, "");
    sub1.add("time", 0, time, "");
    // A pending template without a number prints the "not_allocated" message here. One that
    // already has a number, or has been applied, prints the number.
    sub1.add("key", 0, applied || not_allocated.empty() ? fieldtext::printed("%-14.14s", t.asset_no) : not_allocated, "");
    sub1.add("description", 0, text(t.description, 20), "");
    sub1.add("alpha", 0, text(t.alpha, 8), "");
    sub1.add("cap", 0, amount(ctx, t.capital_cost), "");
    sub1.add("tdat", 0, text(t.tran_date, 8), "");
    sub1.add("tper", 0, text(t.tran_period, 5), "");
    // The accumulated figures exist only on an asset, so a pending template prints blanks here and
    // not zeros, which could be taken for real amounts.
    sub1.add("depp", 0, applied ? amount(ctx, asset.acc_7) : "", "");
    sub1.add("depy", 0, applied ? amount(ctx, asset.acc_9) : "", "");
    sub1.print("sub1");
    fa::PrintFields sub2;
    sub2.add("depc", 0, applied ? amount(ctx, asset.acc_11) : "", "");
    sub2.add("depdisp", 0, text(dep.disp_flag, 1), "");
    sub2.add("wdv_str", 0, fmsg("final", 0), "");
    sub2.add("code", 0, text(t.dep_category, 3), "");
    sub2.add("life", 0, life, "");
    sub2.add("wdv", 0, applied ? amount(ctx, asset.wdv) : "", "");
    sub2.add("nlcat", 0, fieldtext::printed("%-4.4s", category_of), "");
    sub2.add("nlcat_desc", 0, category_text, "");
    sub2.add("insure", 0, amount(ctx, t.insure), "");
    sub2.add("wdva", 0, applied ? amount(ctx, asset.acc_15) : "", "");
    // The template has a revaluation of its own, so this field is filled in both cases. The unary
    // plus makes plain values of the two fields, for the conditional to choose between.
    sub2.add("rval", 0, amount(ctx, applied ? +asset.revalued : +t.revalued), "");
    sub2.add("periods", 0, applied ? fieldtext::printed("%.0f", asset.acc_4) : "", "");
    sub2.print("sub2");

    const char *const codes[9] = {t.anal_1, t.anal_2, t.anal_3, t.anal_4, t.anal_5, t.anal_6, t.anal_7, t.anal_8, t.anal_9};
    const char *const memos[5] = {t.memo_1, t.memo_2, t.memo_3, t.memo_4, t.memo_5};
    // Laid out in the same order as the template's codes above, so that one index picks the same
    // field from either record.
    const char *const asset_codes[9] = {asset.anal_1, asset.anal_2, asset.anal_3, asset.anal_4, asset.anal_5,
                                        asset.anal_6, asset.anal_7, asset.anal_8, asset.anal_9};
    const char *const asset_memos[5] = {asset.memo_1, asset.memo_2, asset.memo_3, asset.memo_4, asset.memo_5};
    for (int i = 0; i < 9; ++i) {
        // A new set for each row, so that no text of the row before is carried into the next
        // block.
        fa::PrintFields row;
        const std::string code = text(applied ? asset_codes[i] : codes[i], 10);
        const std::string title = fieldtext::trimmed(ctx->analysisTitles[i]);
        // There are nine analysis codes but only five memos. The first five codes share a "sub5"
        // line with a memo; the other four print alone in "sub6", which has field names of its
        // own.
        if (i < 5) {
            row.add("anal_title", 0, title, "");
            row.add("anal_field", 0, code, "");
            row.add("memo", 0, text(applied ? asset_memos[i] : memos[i], 38), "");
            row.print("sub5");
        } else {
            row.add("anal_title1", 0, title, "");
            row.add("anal_field1", 0, code, "");
            row.print("sub6");
        }
    }

    // 6: done.
    popdown();
    endprint("F10_print");
    endprint("template_details");
    // The print counts as done only if the spool also closes without error, so the result is
    // settled here and not after the last block.
    const bool whole = spoolcl(channel, spool_id) == 0;
    *Getgotkey() = 0;
    // The message comes after the popup is gone and the spool is closed, and it gives the reason
    // from prt_last_failure.
    if (!whole) fpopmsg("fa_print_failed", prt_last_failure());
    return whole ? 1 : 0;
}

}  // extern "C"
