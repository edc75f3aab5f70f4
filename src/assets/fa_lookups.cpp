// The look-up windows of the template entry and the invoice-entry programs:
// templates by code, invoice and asset, assets by number, serial, system
// number and contract, nominal and depreciation categories; and the small
// field helpers beside them (status and type words, life, category texts).
#include <cctype>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fatemplates.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "general.h"
#include "korel.h"
#include "plrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// The template row of the window under way, for the computed status column.
FatempRec g_template_row{};
// The browse fills this row, and the column and filter callbacks read it, because they are handed
// no row themselves. Each extension window blanks it first, so two such windows cannot be under
// way at once.
FamastcRec g_extension_row{};

// Puts a word in place of the one-character status in the column it is attached to. The size of 11
// leaves room for ten characters and the terminator.
void show_status(char *target, const char *)
{
    fieldtext::copy(target, 11, FaTemplateStatusText(g_template_row.status[0]));
}

// Row filter of the history window: only rows with status '1' are listed. Its argument is ignored,
// so it depends on the browse having put the current row into g_template_row.
int applied_only(const char *) { return g_template_row.status[0] == '1'; }

// A template chosen in a window: read with its lock into the caller's buffer.
int take_template(int handle, int key, void *templateOut, char *codeInOut)
{
    // Only key 9 counts as a choice. After any other key the caller's code and buffer are left as
    // they were.
    if (key != 9) return 0;
    fieldtext::copy(codeInOut, 9, fieldtext::printed("%-8.8s", g_template_row.template_code).c_str());
    // The template is read again by its code, so the caller gets the locked row and not the copy
    // the window was showing. If this read fails the result is 0, but codeInOut already holds the
    // chosen code.
    if (!FaReadTemplateLocked(handle, codeInOut, templateOut, 1)) return 0;
    return 1;
}

int template_window(int handle, void *templateOut, char *codeInOut, bool applied)
{
    AppContextScope app("fa", "fa_integration");
    g_template_row = FatempRec{};
    // This must stay a reference to the shared row: the columns keep addresses inside it, and
    // show_status and applied_only look at the same storage.
    FatempRec &row = g_template_row;
    BrFormat(1, fmsg("template", 0), 'S', 10, 0, row.template_code, 0);
    BrFormat(2, fmsg("status", 0), 'S', 10, 0, row.status, 0);
    brfmtfld(2, show_status);
    BrFormat(3, fmsg("invoice", 0), 'S', 12, 0, row.invoice_no, 0);
    BrFormat(4, fmsg("fa_num", 0), 'S', 14, 0, row.asset_no, 0);
    BrFormat(5, fmsg("desc", 0), 'S', 21, 0, row.description, 0);
    BrFormat(6, fmsg("supp", 0), 'S', 9, 0, row.account, 0);
    BrFormat(7, fmsg("alpha", 0), 'S', 9, 0, row.alpha, 0);
    BrFormat(8, fmsg("class", 0), 'S', 5, 0, row.nl_category, 0);
    BrTitle(fmsg("browse_template", 0));
    // Without this filter the window lists pending and applied templates together.
    if (applied) BrSelrec(applied_only, 0);
    const std::string start = fieldtext::trimmed(codeInOut ? codeInOut : "", 8);
    const int key = browse(8, handle, start.c_str(), 10, 1, reinterpret_cast<char *>(&row), sizeof row);
    return take_template(handle, key, templateOut, codeInOut);
}

// The asset of a "famastc.m" row, for its computed columns.
FamastRec asset_of_extension()
{
    FamastRec a{};
    char key[FAMAST_M_KEY1_LEN + 1];
    FamastRecKey1(key, g_extension_row.key_text);
    // This read happens while the browse is drawing its rows, so the status word is kept and a
    // missing asset does not show through as the status of the window.
    KeepStatus keep;
    // An extension row without its asset gives a blank record, so its asset columns come out empty
    // and not with a half-read row.
    if (!FileReadRow(TABLE_FAMAST, 1, 'D', 1, key, 0, a)) a = FamastRec{};
    return a;
}

// Shows the asset's own key and not the extension's key_text, so the column is blank when the
// asset is missing. The asset is read afresh on each call, here and again for the description.
void show_asset_key(char *target, const char *)
{
    const FamastRec a = asset_of_extension();
    fieldtext::copy(target, 15, fieldtext::trimmed(a.asset_key, 14).c_str());
}

// The column is set up on customer_loc only to have a field to stand on; the text shown is the
// asset's description, up to twenty characters.
void show_asset_description(char *target, const char *)
{
    const FamastRec a = asset_of_extension();
    fieldtext::copy(target, 21, fieldtext::trimmed(a.description, 20).c_str());
}

// The first ten characters of model_ser_no are the model, and the serial number follows from the
// eleventh on, where show_serial takes it up.
void show_model(char *target, const char *)
{
    fieldtext::copy(target, 11, fieldtext::printed("%-10.10s", g_extension_row.model_ser_no).c_str());
}

// Only ten of the twenty serial characters fit the column.
void show_serial(char *target, const char *)
{
    // The length is bounded by 30 because a full field may have no terminator. For example
    // "MODEL-A   SN123" gives the serial "SN123", and a text of ten characters or fewer gives an
    // empty one.
    const std::string whole(g_extension_row.model_ser_no, strnlen(g_extension_row.model_ser_no, 30));
    const std::string serial = whole.size() > 10 ? whole.substr(10) : "";
    fieldtext::copy(target, 11, fieldtext::printed("%-10.10s", serial.c_str()).c_str());
}

// Row filter that leaves out assets with a blank contract number. It is set only for the contract
// window.
int with_contract(const char *) { return !fieldtext::blank(g_extension_row.contract_number); }

// Chooses the leading column, whether the contract filter applies and whether separate model and
// serial columns follow. It does not change the order of the rows.
enum class ExtensionOrder { serial, system, contract };

// The windows over the asset extension rows. The rows are keyed by asset
// only, so they are shown in asset order, the chosen column first.
int extension_window(void *rowBuffer, char *keyOut, ExtensionOrder order)
{
    AppContextScope app("fa", "fa_integration");
    g_extension_row = FamastcRec{};
    FamastcRec &row = g_extension_row;
    // Counts the columns as they are added. Each brfmtfld call uses the count of the BrFormat just
    // before it, so the two must stay together, and browse needs the final count: 3 for the serial
    // window, 5 for the other two.
    int columns = 0;
    switch (order) {
    case ExtensionOrder::serial:
        BrFormat(++columns, "Model No  Serial No", 'S', 31, 0, row.model_ser_no, 0);
        break;
    case ExtensionOrder::system:
        BrFormat(++columns, "System Number", 'S', 11, 0, row.system_number, 0);
        break;
    case ExtensionOrder::contract:
        BrFormat(++columns, "Contract Number", 'S', 15, 0, row.contract_number, 0);
        BrSelrec(with_contract, 0);
        break;
    }
    BrFormat(++columns, fmsg("key", 0), 'S', 15, 0, row.key_text, 0);
    brfmtfld(columns, show_asset_key);
    BrFormat(++columns, "Description", 'S', 21, 0, row.customer_loc, 0);
    brfmtfld(columns, show_asset_description);
    // The serial window already leads with the whole model and serial text, so only the other two
    // add it as separate columns.
    if (order != ExtensionOrder::serial) {
        BrFormat(++columns, "Model Number", 'S', 11, 0, row.model_ser_no, 0);
        brfmtfld(columns, show_model);
        BrFormat(++columns, "Serial Number", 'S', 21, 0, row.model_ser_no, 0);
        brfmtfld(columns, show_serial);
    }
    fa::Table extensions;
    // The window opens the extension table itself, for enquiry, and the handle closes on every way
    // out. A table that cannot be opened gives 0, the same as a window left without a choice.
    if (!extensions.open(fa::path_in(GetSysKey("FAFILESDD", "10"), "famastc.m"), DBI_MODE_ENQUIRY)) return 0;
    const int key = browse(columns, extensions.handle, "", 16, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) return 0;
    // The caller receives the extension row here, not the asset, so a buffer that is passed must
    // be large enough for a FamastcRec.
    if (rowBuffer) std::memcpy(rowBuffer, &row, sizeof row);
    // The key goes back padded to fourteen characters, so keyOut needs fifteen bytes.
    fieldtext::copy(keyOut, 15, fieldtext::printed("%-14.14s", row.key_text).c_str());
    return 1;
}

// The templates in invoice order (index 2) or asset order (index 3), the
// key column first.
int keyed_template_window(int handle, void *templateOut, char *codeInOut, bool by_asset)
{
    AppContextScope app("fa", "fa_integration");
    g_template_row = FatempRec{};
    FatempRec &row = g_template_row;
    int column = 0;
    // The asset number is shown once in either layout: first when the window runs in asset order,
    // third when it runs in invoice order. Both layouts come to five columns.
    if (by_asset) BrFormat(++column, fmsg("fa_num", 0), 'S', 15, 0, row.asset_no, 0);
    BrFormat(++column, fmsg("invoice", 0), 'S', 11, 0, row.invoice_no, 0);
    BrFormat(++column, fmsg("template", 0), 'S', 9, 0, row.template_code, 0);
    if (!by_asset) BrFormat(++column, fmsg("fa_num", 0), 'S', 15, 0, row.asset_no, 0);
    BrFormat(++column, fmsg("desc", 0), 'S', 21, 0, row.description, 0);
    BrFormat(++column, fmsg("supp", 0), 'S', 9, 0, row.account, 0);
    // The index and the key length next to it change together with the leading column: index 3 for
    // assets, index 2 for invoices. A change to one choice has to be made in the other.
    const int key = browse(column, handle, "", by_asset ? 16 : 12, by_asset ? 3 : 2, reinterpret_cast<char *>(&row),
                           sizeof row);
    return take_template(handle, key, templateOut, codeInOut);
}

FanlcatRec g_category_row{};
// Filter on the shared category row: a trimmed code of "12" is hidden, while "120" or "1201" is
// listed.
int child_category(const char *) { return fieldtext::trimmed(g_category_row.category, 4).size() > 2; }

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can have.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

extern "C" {

int FaBrowseTemplatesByInvoice(int handle, void *templateOut, char *codeInOut)
{
    return keyed_template_window(handle, templateOut, codeInOut, false);
}

int FaBrowseTemplatesByAsset(int handle, void *templateOut, char *codeInOut)
{
    return keyed_template_window(handle, templateOut, codeInOut, true);
}

int FaBrowseTemplates(int handle, void *templateOut, char *codeInOut)
{
    return template_window(handle, templateOut, codeInOut, false);
}

int FaBrowseAppliedTemplates(int handle, void *templateOut, char *codeInOut)
{
    return template_window(handle, templateOut, codeInOut, true);
}

// Unlike the windows with computed columns or a filter, this one can use a local row, since no
// callback has to see it. The result is 1 with the padded key in keyInOut, or 0 with the key
// unchanged.
int FaBrowseAssetsByKey(int handle, void *assetBuffer, char *keyInOut)
{
    AppContextScope app("fa", "fa_integration");
    FamastRec row{};
    BrFormat(1, fmsg("key", 0), 'S', 15, 0, row.asset_key, 0);
    BrFormat(2, fmsg("alpha", 0), 'S', 9, 0, row.alpha, 0);
    BrFormat(3, fmsg("desc", 0), 'S', 21, 0, row.description, 0);
    BrFormat(4, fmsg("code", 0), 'S', 3, 0, row.dep_category, 0);
    const std::string start = fieldtext::trimmed(keyInOut, 16);
    const int key = browse(4, handle, start.c_str(), 16, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) return 0;
    if (assetBuffer) std::memcpy(assetBuffer, &row, sizeof row);
    fieldtext::copy(keyInOut, 15, fieldtext::printed("%-14.14s", row.asset_key).c_str());
    return 1;
}

// The handle is not used, because extension_window opens the extension table itself; rowBuffer
// receives that table's row.
int FaBrowseAssetsBySerial(int, void *rowBuffer, char *keyOut)
{
    return extension_window(rowBuffer, keyOut, ExtensionOrder::serial);
}

int FaBrowseAssetsBySystemNumber(int, void *rowBuffer, char *keyOut)
{
    return extension_window(rowBuffer, keyOut, ExtensionOrder::system);
}

int FaBrowseAssetsByContract(int, void *rowBuffer, char *keyOut)
{
    return extension_window(rowBuffer, keyOut, ExtensionOrder::contract);
}

int FaBrowseNominalCategories(int handle, void *rowBuffer, char *codeInOut)
{
    AppContextScope app("fa", "fa_integration");
    g_category_row = FanlcatRec{};
    // The filter child_category reads the shared row, so the browse has to fill that one and not a
    // local record.
    FanlcatRec &row = g_category_row;
    BrFormat(1, fmsg("class", 0), 'S', 5, 0, row.category, 0);
    BrFormat(2, fmsg("desc", 0), 'S', 21, 0, row.description, 0);
    // A two-character parent category is never a template's category.
    BrSelrec(child_category, 0);
    const std::string start = fieldtext::trimmed(codeInOut, 4);
    const int key = browse(2, handle, start.c_str(), 6, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) return 0;
    if (rowBuffer) std::memcpy(rowBuffer, &row, sizeof row);
    fieldtext::copy(codeInOut, 5, fieldtext::printed("%-4.4s", row.category).c_str());
    return 1;
}

// Returns 1 with the code padded to three characters, so codeInOut needs four bytes. A rowBuffer,
// if given, receives the whole FadepRec.
int FaBrowseDepCategories(int handle, void *rowBuffer, char *codeInOut)
{
    AppContextScope app("fa", "fa_integration");
    FadepRec row{};
    BrFormat(1, fmsg("Code", 0), 'S', 3, 0, row.code, 0);
    BrFormat(2, fmsg("desc", 0), 'S', 31, 0, row.description, 0);
    BrFormat(3, fmsg("type", 0), 'S', 3, 0, row.method, 0);
    const std::string start = fieldtext::trimmed(codeInOut, 3);
    const int key = browse(3, handle, start.c_str(), 4, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) return 0;
    if (rowBuffer) std::memcpy(rowBuffer, &row, sizeof row);
    fieldtext::copy(codeInOut, 4, fieldtext::printed("%-3.3s", row.code).c_str());
    return 1;
}

// Asks which way to look the asset up, runs that window and then reads the asset by the key it
// gave. The result is a key and not a yes or no: 9 after a choice, otherwise the key that ended
// the menu or the window.
int FaAssetLookup(int handle, void *assetOut, char *keyInOut)
{
    AppContextScope app("fa", "fa_integration");
    if (openform("fa_asset_browse") < 0) return 0;
    useform("fa_asset_browse");
    char options[4][31];
    fieldtext::copy(options[0], "Model/Serial Number");
    fieldtext::copy(options[1], "Asset Number");
    fieldtext::copy(options[2], "System Number");
    // The fourth option is blank and the menu below is limited to three entries when IsRbInstalled
    // says no, so the contract window cannot be reached then.
    fieldtext::copy(options[3], IsRbInstalled() ? "Contract Number" : "");
    AccessClear();
    for (int i = 0; i < 4; ++i) AccessScreen(i + 1, "option", SA_CAPTION, options[i], "S30");
    allowkey(9, 0);
    fkeys(FnKeyLegend("9", (const char *)nullptr), "");
    WRecordSourceLocation("MENU", __FILE__, __LINE__);
    const int chosen = menu(IsRbInstalled() ? 4 : 3, 1, 0);
    // The key is saved before the form is taken down, so that the clearing up cannot change what
    // the caller is told.
    const int key = *Getgotkey();
    allowkey(0);
    fkeys("", "");
    closform("fa_asset_browse");
    if (key != 9 || chosen <= 0) return key;
    FamastcRec extension{};
    int window = 0;
    switch (chosen) {
    case 1: window = FaBrowseAssetsBySerial(0, &extension, keyInOut); break;
    // No asset buffer is passed, because whichever window was used, the asset is read once more
    // below by the key it left in keyInOut.
    case 2: window = FaBrowseAssetsByKey(handle, nullptr, keyInOut); break;
    case 3: window = FaBrowseAssetsBySystemNumber(0, &extension, keyInOut); break;
    case 4: window = FaBrowseAssetsByContract(0, &extension, keyInOut); break;
    default: break;
    }
    if (!window) return *Getgotkey();
    FamastRec a{};
    char k[FAMAST_M_KEY1_LEN + 1];
    FamastRecKey1(k, keyInOut);
    // An extension row may name an asset that cannot be read. The caller then still gets key 9,
    // with a blank asset record.
    if (AReadRow(handle, 1, k, 1, 0, a) < 0) a = FamastRec{};
    if (assetOut) std::memcpy(assetOut, &a, sizeof a);
    *Getgotkey() = 9;
    return 9;
}

const char *FaTemplateStatusText(char status) { return status == '0' ? "TEMPLATE" : "HISTORY"; }

const char *FaTemplateTypeWord(char type)
{
    // The result points into this one buffer, so the next call overwrites it; a caller that needs
    // two words must copy the first. An unknown type gives an empty word.
    static char word[32];
    word[0] = '\0';
    const char *id = nullptr;
    switch (upper(type)) {
    case 'N': id = "addition"; break;
    case 'D': id = "disposal"; break;
    case 'A': id = "adjustment"; break;
    default: return word;
    }
    AppContextScope app("fa", "fa_integration");
    fieldtext::copy(word, fieldtext::trimmed(fmsg(id, 0)).c_str());
    return word;
}

// Returns 1 when the supplier was read, and 0 both for an unknown code and for a table that cannot
// be opened. On 0 supplierOut is untouched, so a caller that wants blanks must clear it first.
int FaReadSupplier(const char *code, void *supplierOut, const FaIntegrationCtx *ctx)
{
    fa::Table suppliers;
    if (!suppliers.open(fa::path_in(ctx->plDir, "plsupp.m"), DBI_MODE_ENQUIRY)) return 0;
    PlsuppRec row{};
    char key[PLSUPP_M_KEY1_LEN + 1];
    PlsuppRecKey1(key, code);
    if (AReadRow(suppliers.handle, 1, key, 1, 0, row) < 0) return 0;
    if (supplierOut) std::memcpy(supplierOut, &row, sizeof row);
    return 1;
}

// The same contract as FaReadSupplier, but for the sales ledger directory and a buffer that must
// hold a SlcustRec.
int FaReadCustomer(const char *code, void *customerOut, const FaIntegrationCtx *ctx)
{
    fa::Table customers;
    if (!customers.open(fa::path_in(ctx->slDir, "slcust.m"), DBI_MODE_ENQUIRY)) return 0;
    SlcustRec row{};
    char key[SLCUST_M_KEY1_LEN + 1];
    SlcustRecKey1(key, code);
    if (AReadRow(customers.handle, 1, key, 1, 0, row) < 0) return 0;
    if (customerOut) std::memcpy(customerOut, &row, sizeof row);
    return 1;
}

int FaShowLife(const FaAssetFileSet *set, const void *templateRec, const char *form, char *textOut)
{
    AppContextScope app("fa", "fa_integration");
    const FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FadepRec category{};
    // Without its category there is nothing to show: the form field and textOut both keep what
    // they had.
    if (!FaReadDepCategory(fieldtext::printed("%-3.3s", t.dep_category).c_str(), &category, set)) return 0;
    const std::string method = fieldtext::trimmed(category.method, 3);
    std::string text;
    // For these two methods life is a count of periods and is printed whole, as 60 gives "60". For
    // the others it is a percentage with two decimals, as 12.5 gives "12.50".
    if (method == "SLL" || method == "RBL")
        text = fmsg("period_life", method.c_str(), fieldtext::printed("%.0f", category.life).c_str(), 0);
    else
        text = fmsg("percent_life", method.c_str(), fieldtext::printed("%.2f", category.life).c_str(), 0);
    // The text is cut to at most 78 bytes before both uses, so the form and textOut show the same;
    // textOut needs 79 bytes.
    text = text.substr(0, fieldtext::fitting_bytes(text.c_str(), 78));
    if (textOut) fieldtext::copy(textOut, 79, text.c_str());
    putfield(form, "life", text.c_str());
    return 1;
}

int FaShowNlCategoryDesc(const FaAssetFileSet *set, const void *templateRec, const FaIntegrationCtx *ctx,
                         const char *form)
{
    (void)set;
    // Any value other than -1 skips the look-up and the field. FaNlCategoryValid makes the same
    // test but answers 1, so the code is then accepted unchecked.
    if (ctx->nlInstalled != -1) return 0;
    const FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FanlcatRec category{};
    if (!fa::read_category(ctx->faDir, t.nl_category, category)) return 0;
    // A parent category that exists gives -1, to tell it from a code that was not found, which
    // gives 0. In neither case is the field written.
    if (fieldtext::trimmed(t.nl_category, 4).size() < 3) return -1;
    putfield(form, "nldesc", fieldtext::trimmed(category.description, 20).c_str());
    return 1;
}

int FaNlCategoryValid(const FaAssetFileSet *set, const void *templateRec, const FaIntegrationCtx *ctx)
{
    (void)set;
    if (ctx->nlInstalled != -1) return 1;
    const FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FanlcatRec category{};
    if (!fa::read_category(ctx->faDir, t.nl_category, category)) return 0;
    return fieldtext::trimmed(t.nl_category, 4).size() < 3 ? 0 : 1;
}

// Returns the status word and not 1 or 0, so a failure to open the table or to read the row
// reaches the caller as its own code.
int FaDeleteAssetExtension(const char *key)
{
    fa::Table extensions;
    if (!extensions.open(fa::path_in(GetSysKey("FAFILESDD", "10"), "famastc.m"), DBI_MODE_UPDATE)) return *Geterrcode();
    char k[FAMASTC_M_KEY1_LEN + 1];
    FamastcRecKey1(k, key);
    FamastcRec row{};
    // The row is read with a lock first, because AErase is given only the handle and works on the
    // row that this read made current.
    if (AReadRow(extensions.handle, 1, k, 1, 1, row) < 0) return *Geterrcode();
    AErase(extensions.handle);
    // The status of the erase is taken before the unlock, which could otherwise replace it.
    const int status = *Geterrcode();
    KeepStatus keep;
    dbi_unlock(extensions.handle, 0);
    return status;
}

}  // extern "C"
