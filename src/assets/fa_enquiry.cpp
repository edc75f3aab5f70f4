// The asset enquiry of the capital-allowance module: assets by number or by
// alpha code, the category browse, and whether the module is installed.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "sysrecs.h"
#include "syskeys.h"
#include "typedrow.h"

namespace {

// The cached answer of IsCcaInstalled: 0 or 1 once the system record has been looked up, so later
// calls do not open the table again.
int g_cca_installed = -1;   // -1: not asked yet this run
void forget_cca() { g_cca_installed = -1; }
const int g_registered = RegisterRunState(forget_cca);

constexpr int kAssetRow = FAMAST_M_RECLEN;
// A capital-allowance category as its browse shows it (the module's own
// table, not one of this program's).
#pragma pack(push, 1)
struct CategoryRow {
    char code[4];
    char description[22];
    char type[4];
    char rest[36];
};
#pragma pack(pop)
// The browse below gets this struct as a raw buffer with its size, so the fields must lie without
// gaps: 4 + 22 + 4 + 36 = 66 bytes.
static_assert(sizeof(CategoryRow) == 66, "category row");

// The start of the browse by number: with automatic numbers a typed number
// and add-on are widened to the stored form.
std::string numbered_start(const char *key)
{
    const std::string text = fieldtext::trimmed(key, FAMAST_M_KEY1_LEN);
    // Without automatic numbers, or with nothing typed, the browse starts at the text as it
    // stands.
    if (text.empty() || !IsSysKeyYes("FANUMBERS", "10")) return text;
    // The first ten characters are the number and the next four the add-on: "123" becomes
    // "0000000123" and four blanks, while "00000001230002" gives 123 and 2 and comes out
    // unchanged.
    const double number = std::atof(text.substr(0, 10).c_str());
    const int add_on = text.size() > 10 ? std::atoi(text.substr(10, 4).c_str()) : 0;
    // Text that does not begin with a positive number, such as letters, is also used as typed.
    if (number <= 0) return text;
    if (add_on < 1) return fieldtext::printed("%010.0f%-4s", number, "");
    return fieldtext::printed("%010.0f%04d", number, add_on);
}

}  // namespace

extern "C" {

// Returns 1 with the chosen asset key in keyBuffer, or 0 with the old key. The buffer must have
// room for the key length and a terminator.
int FaBrowseByAssetNumber(int handle, char *keyBuffer)
{
    AppContextScope app("ca", "asset_enquiry");
    const std::string remembered(keyBuffer, strnlen(keyBuffer, FAMAST_M_KEY1_LEN));
    const std::string start = numbered_start(keyBuffer);
    FamastRec row{};
    BrFormat(1, fmsg("key", 0), 'S', 15, 0, row.asset_key, 0);
    BrFormat(2, fmsg("alpha", 0), 'S', 9, 0, row.alpha, 0);
    BrFormat(3, fmsg("desc", 0), 'S', 21, 0, row.description, 0);
    const int key = browse(3, handle, start.c_str(), 16, 1, reinterpret_cast<char *>(&row), kAssetRow);
    if (key != 9) {
        fieldtext::copy(keyBuffer, FAMAST_M_KEY1_LEN + 1, remembered.c_str());
        return 0;
    }
    // The key is written blank-padded to its full 14 characters.
    fieldtext::copy(keyBuffer, FAMAST_M_KEY1_LEN + 1, fieldtext::printed("%-14.14s", row.asset_key).c_str());
    return 1;
}

// Takes a whole asset record rather than a key: its alpha code sets the start, and the record is
// replaced only when a row is chosen with key 9.
int FaBrowseByAlpha(int handle, char *recordBuffer)
{
    AppContextScope app("ca", "asset_enquiry");
    FamastRec row{};
    std::memcpy(&row, recordBuffer, sizeof row);
    BrFormat(1, fmsg("alpha", 0), 'S', 9, 0, row.alpha, 0);
    BrFormat(2, fmsg("key", 0), 'S', 15, 0, row.asset_key, 0);
    BrFormat(3, fmsg("desc", 0), 'S', 21, 0, row.description, 0);
    const std::string start = fieldtext::trimmed(row.alpha, 8);
    const int key = browse(3, handle, start.c_str(), 10, 2, reinterpret_cast<char *>(&row), kAssetRow);
    if (key != 9) return 0;
    std::memcpy(recordBuffer, &row, sizeof row);
    return 1;
}

// Returns 1 for an asset chosen by number, 2 for one chosen by alpha code and 0 for none. Either
// way of choosing leaves the asset key in keyBuffer.
int FaAssetEnquiry(int assetHandle, char *keyBuffer)
{
    AppContextScope app("ca", "asset_enquiry");
    int answer = 0;
    const int choice = pcselbrw(fmsg("browse_assetno", 0), fmsg("browse_alpha", 0));
    if (choice == 2) {
        answer = FaBrowseByAssetNumber(assetHandle, keyBuffer) ? 1 : 0;
    } else if (choice == 3) {
        FamastRec row{};
        // The text in the key field serves here as the alpha code to start from.
        fieldtext::copy(row.alpha, keyBuffer);
        if (FaBrowseByAlpha(assetHandle, reinterpret_cast<char *>(&row))) {
            fieldtext::copy(keyBuffer, FAMAST_M_KEY1_LEN + 1, fieldtext::printed("%-14.14s", row.asset_key).c_str());
            answer = 2;
        }
    }
    if (answer) *Getgotkey() = 0;
    return answer;
}

// Works as the asset browse does, but on a three-character code, so keyBuffer needs four bytes.
int CcaCategoryBrowse(int handle, char *keyBuffer)
{
    AppContextScope app("ca", "cat_entry");
    const std::string remembered(keyBuffer, strnlen(keyBuffer, 3));
    CategoryRow row{};
    BrFormat(1, fmsg("key", 0), 'S', 3, 0, row.code, 0);
    BrFormat(2, fmsg("desc", 0), 'S', 21, 0, row.description, 0);
    BrFormat(3, fmsg("type", 0), 'S', 3, 0, row.type, 0);
    const int key = browse(3, handle, remembered.c_str(), 4, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) {
        fieldtext::copy(keyBuffer, 4, remembered.c_str());
        return 0;
    }
    fieldtext::copy(keyBuffer, 4, fieldtext::printed("%-3.3s", row.code).c_str());
    return 1;
}

int IsCcaInstalled(void)
{
    if (g_cca_installed >= 0) return g_cca_installed;
    KeepStatus keep;
    fa::Table sysdir;
    // Set before the table is opened, so that a table that does not open or a row that is not
    // there is remembered as "not installed" for later calls too.
    g_cca_installed = 0;
    if (sysdir.open("sysdir.m", DBI_MODE_ENQUIRY)) {
        SysdirRec row{};
        char key[SYSDIR_M_KEY1_LEN + 1];
        SysdirRecKey1(key, "CCA_INSTAL");
        if (AReadRow(sysdir.handle, 1, key, 1, 0, row) >= 0 && _scomp(row.key_value, "YES") == 0) g_cca_installed = 1;
    }
    return g_cca_installed;
}

}  // extern "C"
