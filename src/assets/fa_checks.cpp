// The checks a posting run makes before it starts: every template its
// documents name can be applied. They change no record.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "oprecs.h"
#include "plrecs.h"
#include "scopes.h"
#include "slrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Checks that the asset templates named on purchase invoices, sales invoices and order lines can
// be applied, and tells the operator why when one cannot. The run-wide checks open the template
// and asset tables, walk the documents in range and hand template codes to a single-template
// check, which reads the template and then the asset it names. Sales and order codes share
// check_template, while purchase codes follow rules of their own in FaCheckPlTemplate. A failed
// check turns the answer to 0 but does not end the walk, so one pass can report several documents.
// Two lighter scans only tell whether a code is present.
constexpr int kLines = 10;
constexpr size_t kTemplateCodeWidth = 10;
// An invoice's key is the first 24 bytes of its record, and the batch is the first 6 of those.
// Both walks cut the key straight out of the record, so they depend on this layout.
constexpr size_t kInvoiceKey = 24;
constexpr size_t kBatchKey = 6;

// The message ids that differ between sales invoices and orders, so that both can go through one
// check. The refusal for an asset that is already on file has a single id for both.
struct Messages {
    const char *no_template, *not_approved, *nonexists, *disposed;
};
constexpr Messages kInvoiceMessages{"no_template", "temp_not_approved", "asset_nonexists", "asset_disp"};
constexpr Messages kOrderMessages{"no_template_op", "temp_not_approved_op", "asset_nonexists_op", "asset_disp_op"};

// Answers 1 when the template can be applied, else 0 after one message. The tests run from
// template to approval to asset, since each needs what the one before it has read. The reference
// only identifies the document in the messages.
int check_template(int template_handle, int asset_handle, const std::string &reference, void *buffer,
                   const char *code, const Messages &m)
{
    AppContextScope app("fa", "fa_integration");
    const std::string shown = fieldtext::trimmed(code, 8);
    FatempRec t;
    FatempX x;
    // The extension is asked for because the approval and the template type are held there. No
    // lock is requested, as the check writes nothing.
    if (!fa::read_template(template_handle, code, t, x, true, 0)) {
        fpopmsg(m.no_template, reference.c_str(), shown.c_str());
        return 0;
    }
    // Filled before the later tests, so the caller holds the template even when it is then
    // refused.
    if (buffer) std::memcpy(buffer, &t, sizeof t);
    if (std::toupper(static_cast<unsigned char>(x.fat_approved[0])) != 'A') {
        fpopmsg(m.not_approved, reference.c_str(), shown.c_str());
        return 0;
    }
    // A template without an asset number has no asset to compare with, so approval was the last
    // condition.
    if (fieldtext::blank(t.asset_no)) return 1;
    // Type 'N' may name an asset that is not on file yet; other types need it there. With A100
    // missing, 'N' passes and the rest are refused. With A100 on file, 'N' passes only if
    // add_to_existing is non-zero.
    const bool addition = std::toupper(static_cast<unsigned char>(x.fat_template_type[0])) == 'N';
    const std::string asset_no = fieldtext::trimmed(t.asset_no, 14);
    FamastRec a{};
    char key[FAMAST_M_KEY1_LEN + 1];
    FamastRecKey1(key, t.asset_no);
    if (AReadRow(asset_handle, 1, key, 1, 0, a) < 0) {
        if (addition) return 1;
        fpopmsg(m.nonexists, reference.c_str(), shown.c_str(), asset_no.c_str());
        return 0;
    }
    if (addition && t.add_to_existing == 0) {
        fpopmsg("asset_exists", asset_no.c_str());
        return 0;
    }
    if (!addition && !fieldtext::blank(a.disp_date)) {
        fpopmsg(m.disposed, reference.c_str(), shown.c_str(), asset_no.c_str());
        return 0;
    }
    return 1;
}

std::string invoice_reference(const SlinvRec &inv) { return fieldtext::printed("%-10.10s", inv.invoice_no); }

std::string sl_template_code(const SlinvX &x, int line)
{
    return fieldtext::printed("%-8.8s", fieldtext::trimmed(x.det_fa_tempno + kTemplateCodeWidth * line, 8).c_str());
}

// Walks the unposted sales invoices of the range; visit answers false to
// stop the walk.
template <typename Visit>
void walk_sales(int invoice_handle, void *invoice, int by_invoice, const char *start_key, Visit visit)
{
    // strnlen lets the caller pass a key field that has no terminator within its 24 characters. A
    // null key becomes an empty start.
    const std::string start(start_key ? start_key : "", start_key ? strnlen(start_key, kInvoiceKey) : 0);
    const size_t range = by_invoice ? kInvoiceKey : kBatchKey;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, start.c_str());
    SlinvRec inv{};
    SlinvX x{};
    // The selection of extension rows lasts one read.
    auto read = [&](char mode) {
        SelectExtensions(TABLE_SLINV, TABLE_SLINVFA);
        return FileReadX(TABLE_SLINV, -1, invoice_handle, mode, 1, key, 0, &inv, &x, 0, 0, 0) != 0;
    };
    for (bool more = fa::read_first_at(read); more; more = read('N')) {
        const std::string own(reinterpret_cast<const char *>(&inv), kInvoiceKey);
        // Only the first range characters decide where the walk ends. In a batch walk, a start key
        // of batch 000012 plus an invoice part begins at that invoice but is compared on 000012
        // alone, so it runs on to the end of the batch.
        if (!fieldtext::same_padded(own.substr(0, range).c_str(), start.substr(0, std::min(range, start.size())).c_str(), range))
            return;
        // Copied ahead of the posting test, so the caller's buffer can also receive an invoice
        // that is already posted.
        if (invoice) std::memcpy(invoice, &inv, sizeof inv);
        if (std::toupper(static_cast<unsigned char>(inv.posting_ind[0])) != 'N') continue;
        if (!visit(inv, x)) return;
        fieldtext::copy(key, own.c_str());
    }
}

bool is_yes(const char *flag) { return std::tolower(static_cast<unsigned char>(flag[0])) == 'y'; }

// The purchase invoices a run selects: unposted ones; a run of mode 0 over
// all batches only those chosen for it; a run of another mode only those
// flagged for it (first flag 'y', second '2' or '3'); a run of mode 0 none
// flagged so.
bool pl_selected(const PlinvRec &inv, int all_batches, int mode)
{
    if (std::toupper(static_cast<unsigned char>(inv.posting_ind[0])) != 'N') return false;
    // The chosen flag matters only when all batches are run; a run over one batch takes its
    // invoices without it.
    if (mode == 0 && all_batches && !is_yes(inv.selection_flag)) return false;
    // For example, in mode 1 the flags 'Y' and '3' select the invoice, while 'Y' and '1' do not.
    // In mode 0 a 'Y' in the first flag is enough to leave it out, whatever the second holds.
    if (mode != 0) return is_yes(inv.mode_flag) && (inv.mode_stage[0] == '2' || inv.mode_stage[0] == '3');
    return !is_yes(inv.mode_flag);
}

std::string pl_template_code(const PlinvX &x, int line)
{
    return fieldtext::printed("%-8.8s", fieldtext::trimmed(x.det_fa_tempno[line], 8).c_str());
}

// The flag marks a purchase line as capital; only such lines have their template checked by
// FaCheckPlTemplates.
bool pl_capital(const PlinvX &x, int line) { return std::tolower(static_cast<unsigned char>(x.det_fa_flag[line][0])) == 'c'; }

// Walks the purchase invoices a run selects from its start key: with
// by_invoice the invoice's own, else the invoice key (mode non-zero) or the
// batch; the walk ends at the end of the table, at the first invoice past the
// invoice (by_invoice) or, without all_batches, past the batch. visit
// answers false to stop the walk.
template <typename Visit>
void walk_purchase(int invoice_handle, void *invoice, int all_batches, const char *invoice_key, const char *batch,
                   int mode, int by_invoice, Visit visit)
{
    std::string start;
    // The start is taken as a copy because the walk overwrites the same invoice buffer with each
    // row it reads, and the by_invoice comparison below still needs the original key.
    if (by_invoice && invoice) start.assign(static_cast<const char *>(invoice), kInvoiceKey);
    else if (mode != 0) start = invoice_key ? std::string(invoice_key, strnlen(invoice_key, kInvoiceKey)) : "";
    else start = batch ? std::string(batch, strnlen(batch, kBatchKey)) : "";
    const std::string own_batch = fieldtext::printed("%-6.6s", batch ? batch : "");
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, start.c_str());
    PlinvRec inv{};
    PlinvX x{};
    auto read = [&](char mode_letter) {
        SelectExtensions(TABLE_PLINV, TABLE_PLPIFAX);
        return FileReadX(TABLE_PLINV, -1, invoice_handle, mode_letter, 1, key, 0, &inv, &x, 0, 0, 0) != 0;
    };
    for (bool more = fa::read_first_at(read); more; more = read('N')) {
        const std::string own(reinterpret_cast<const char *>(&inv), kInvoiceKey);
        if (by_invoice && !fieldtext::same_padded(own.c_str(), start.c_str(), kInvoiceKey)) return;
        // Without all_batches this limit holds in by_invoice walks as well, so batch must then
        // name the batch of that invoice or the walk ends at once.
        if (!all_batches && !fieldtext::same_padded(own.c_str(), own_batch.c_str(), kBatchKey)) return;
        // Done before the selection test, so after the walk the buffer may hold an invoice the run
        // did not select.
        if (invoice) std::memcpy(invoice, &inv, sizeof inv);
        fieldtext::copy(key, own.c_str());
        if (!pl_selected(inv, all_batches, mode)) continue;
        if (!visit(inv, x)) return;
    }
}

}  // namespace

extern "C" {

// Applies other conditions than check_template: the extension is not read, so approval and
// template type play no part, and instead the template's status must begin with '0'. Answers 1 or
// 0, with one message for each refusal.
int FaCheckPlTemplate(int templateHandle, int assetHandle, const void *invoice, void *templateBuffer,
                      const char *templateCode)
{
    AppContextScope app("fa", "fa_integration");
    const PlinvRec inv = typedrow::record_of<PlinvRec>(invoice);
    const std::string reference = fieldtext::printed("%-10.10s", inv.invoice_no);
    const std::string shown = fieldtext::trimmed(templateCode, 8);
    FatempRec t;
    FatempX x;
    if (!fa::read_template(templateHandle, templateCode, t, x, false, 0)) {
        fpopmsg("no_template", reference.c_str(), shown.c_str());
        return 0;
    }
    if (templateBuffer) std::memcpy(templateBuffer, &t, sizeof t);
    if (t.status[0] != '0') {
        fpopmsg("temp_hist_err", reference.c_str(), shown.c_str());
        return 0;
    }
    if (fieldtext::blank(t.asset_no)) return 1;
    const std::string asset_no = fieldtext::trimmed(t.asset_no, 14);
    FamastRec a{};
    char key[FAMAST_M_KEY1_LEN + 1];
    FamastRecKey1(key, t.asset_no);
    const bool on_file = AReadRow(assetHandle, 1, key, 1, 0, a) >= 0;
    // add_to_existing decides which state of the asset is right. Zero means the number must still
    // be free, so A100 already on file gives reserved_exists. Otherwise A100 must be on file and
    // have a blank disposal date.
    if (t.add_to_existing == 0) {
        if (!on_file) return 1;
        fpopmsg("reserved_exists", asset_no.c_str());
        return 0;
    }
    if (!on_file) {
        fpopmsg("asset_nonexists", reference.c_str(), shown.c_str(), asset_no.c_str());
        return 0;
    }
    if (!fieldtext::blank(a.disp_date)) {
        fpopmsg("asset_disp", reference.c_str(), shown.c_str(), asset_no.c_str());
        return 0;
    }
    return 1;
}

// Answers 1 when no capital line fails, also when there are none, and 0 when a check fails or a
// table cannot be opened. A capital line with a blank code is not skipped, unlike in the sales
// check: the blank code goes to the template read.
int FaCheckPlTemplates(int invoiceHandle, void *invoice, int allBatches, const char *invoiceKey, const char *batch,
                       int mode, const FaIntegrationCtx *ctx, int byInvoice)
{
    AppContextScope app("fa", "fa_integration");
    fa::Table templates, assets;
    if (!FaTemplateFileOpen(&templates.handle, 1, ctx->faDir, 1)) return 0;
    if (!FaAssetFileOpen(&assets.handle, 0, ctx->faDir, 0)) return 0;
    int result = 1;
    FatempRec buffer{};
    walk_purchase(invoiceHandle, invoice, allBatches, invoiceKey, batch, mode, byInvoice,
                  [&](const PlinvRec &inv, const PlinvX &x) {
                      for (int line = 0; line < kLines; ++line) {
                          if (!pl_capital(x, line)) continue;
                          if (!FaCheckPlTemplate(templates.handle, assets.handle, &inv, &buffer,
                                                 pl_template_code(x, line).c_str())) {
                              // The rest of this invoice's lines are passed over, but the walk
                              // goes on, so the operator sees at most one message for each
                              // invoice.
                              result = 0;
                              break;
                          }
                      }
                      return true;
                  });
    return result;
}

// Looks at the codes alone and ignores the capital flag, so it can answer 1 for a batch in which
// FaCheckPlTemplates finds nothing to check.
int FaPlBatchHasTemplates(int invoiceHandle, void *invoice, int allBatches, const char *invoiceKey,
                          const char *batch, int mode, int byInvoice)
{
    int found = 0;
    walk_purchase(invoiceHandle, invoice, allBatches, invoiceKey, batch, mode, byInvoice,
                  [&](const PlinvRec &, const PlinvX &x) {
                      for (int line = 0; line < kLines && !found; ++line)
                          if (!fieldtext::blank(pl_template_code(x, line).c_str())) found = 1;
                      // The walk is not cut short once a code is found, so a caller's invoice
                      // buffer still ends on the last row in range.
                      return true;
                  });
    return found;
}

int FaCheckSlTemplate(int templateHandle, int assetHandle, const void *invoice, void *templateBuffer,
                      const char *templateCode)
{
    const SlinvRec inv = typedrow::record_of<SlinvRec>(invoice);
    return check_template(templateHandle, assetHandle, invoice_reference(inv), templateBuffer, templateCode,
                          kInvoiceMessages);
}

// The order line key begins with the order number; its first ten characters serve as the reference
// in the messages.
int FaCheckOrderTemplate(int templateHandle, int assetHandle, const char *orderLine, void *templateBuffer,
                         const char *templateCode)
{
    return check_template(templateHandle, assetHandle, fieldtext::printed("%-10.10s", orderLine), templateBuffer,
                          templateCode, kOrderMessages);
}

// Updates nothing in spite of its name: it runs the template check over the non-blank codes of the
// unposted invoices in range and answers 1 or 0. An open that fails also gives 0.
int FaUpdateSlTemplate(int invoiceHandle, void *invoice, int byInvoice, const char *startKey,
                       const FaIntegrationCtx *ctx)
{
    fa::Table templates, assets;
    if (!FaTemplateFileOpen(&templates.handle, 1, ctx->faDir, 1)) return 0;
    if (!FaAssetFileOpen(&assets.handle, 0, ctx->faDir, 0)) return 0;
    int result = 1;
    FatempRec buffer{};
    walk_sales(invoiceHandle, invoice, byInvoice, startKey, [&](const SlinvRec &inv, const SlinvX &x) {
        for (int line = 0; line < kLines; ++line) {
            const std::string code = sl_template_code(x, line);
            if (fieldtext::blank(code.c_str())) continue;
            if (!FaCheckSlTemplate(templates.handle, assets.handle, &inv, &buffer, code.c_str())) {
                result = 0;
                break;
            }
        }
        return true;
    });
    return result;
}

// Opens neither the template nor the asset table, so a code that matches no template counts as
// found too.
int FaScanIntegrationRows(int invoiceHandle, void *invoice, int byInvoice, const char *startKey)
{
    int found = 0;
    walk_sales(invoiceHandle, invoice, byInvoice, startKey, [&](const SlinvRec &, const SlinvX &x) {
        for (int line = 0; line < kLines && !found; ++line)
            if (!fieldtext::blank(sl_template_code(x, line).c_str())) found = 1;
        return true;
    });
    return found;
}

// Answers -1, not 1, when no check fails, including for an order without templates; 0 means a
// failed check or a table that did not open. Callers should test for zero.
int FaCheckOrderTemplates(const char *orderNumber, const FaIntegrationCtx *ctx)
{
    AppContextScope app("fa", "fa_integration");
    fa::Table templates, assets;
    if (!FaTemplateFileOpen(&templates.handle, 1, ctx->faDir, 1)) return 0;
    if (!FaAssetFileOpen(&assets.handle, 0, ctx->faDir, 0)) return 0;
    // Padded to ten characters so that it can be compared with the front of the line key: order A1
    // matches only A1 followed by eight blanks, not A10.
    const std::string order = fieldtext::printed("%-10.10s", orderNumber);
    int result = -1;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, order.c_str());
    OpdetRec line{};
    OpdetX lx{};
    std::vector<std::string> lines;
    auto read = [&](char mode) {
        SelectExtensions(TABLE_OPDET, TABLE_OPDETFA);
        return FileReadX(TABLE_OPDET, 3, -1, mode, 1, key, 0, &line, &lx, 0, 0, 0) != 0;
    };
    for (bool more = fa::read_first_at(read); more; more = read('N')) {
        const std::string own(reinterpret_cast<const char *>(&line), 14);
        if (own.compare(0, 10, order) != 0) break;
        if (!fieldtext::blank(lx.templates_attached)) lines.push_back(own);
        fieldtext::copy(key, own.c_str());
    }
    FatempRec buffer{};
    // The line keys are collected first, so the template and asset reads never come between two
    // steps of the walk over the order lines.
    for (const auto &line_key : lines) {
        for (const auto &code : fa::line_templates(line_key)) {
            if (!FaCheckOrderTemplate(templates.handle, assets.handle, line_key.c_str(), &buffer,
                                      fieldtext::printed("%-8.8s", code.c_str()).c_str())) {
                result = 0;
                // Leaves only the templates of this line; the order's other lines are still
                // checked.
                break;
            }
        }
    }
    return result;
}

}  // extern "C"
