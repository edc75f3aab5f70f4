// Browse windows over the address tables: general addresses (of the current
// country where the caller filters them), a picker of one, and an owner's
// cross-references, a customer's delivery addresses maintained from it.
#include <cstdio>
#include <cstring>
#include <string>

#include "addresses.h"
#include "addrwork.h"
#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Each slot number is handed to the file calls as a separate reading position. The cross-reference
// browse runs in its own slot, so the name lookups and key probes in the plain slot, and the
// erases and writes in the update slot, do not share its place.
constexpr int kPlainSlot = 1;
constexpr int kUpdateSlot = 2;
constexpr int kBrowseSlot = 3;
constexpr size_t kCodeWidth = 10;

// Tells the browse loop that the empty-list callback has just added a row. CeAddressXrefBrowse
// clears it before each pass and, when it is set, opens the browse again instead of acting on the
// key that ended it.
bool g_add_offered = false;

void address_columns(CeaddrRec &row)
{
    // The columns are bound to fields of the caller's row, so that same row has to be the buffer
    // given to browse() afterwards and must outlive it.
    BrFormat(1, "code", 'S', 10, 0, row.address_code, 0);
    BrFormat(2, "name", 'S', 32, 0, row.name, 0);
    BrFormat(3, "description", 'S', 60, 0, row.description, 0);
}

// Column callback: the cross-reference row holds no name, so the general address is read by its
// code for each row shown. An address that cannot be read gives an empty name.
void address_name(char *target, const char *row)
{
    const CeadxrefRec xref = typedrow::record_of<CeadxrefRec>(row);
    CeaddrRec address;
    CeaddrX x;
    // Exactly ten bytes are taken into a string to give the read a terminated code, without
    // relying on a null in the row's field.
    const bool found = CeAddressRead(std::string(xref.address_code, kCodeWidth).c_str(), &address, &x, kPlainSlot, 0);
    std::snprintf(target, 43, "%s", found ? fieldtext::trimmed(address.name).c_str() : "");
}

// The owner's rows: of its type in the working company, or the customer's
// main address while an order's delivery address is entered.
int owner_row(const char *row)
{
    const CeadxrefRec r = typedrow::record_of<CeadxrefRec>(row);
    const CeAddressContext *c = CeContext();
    // Owner and company have to match whatever the type of the row, so the main-address exception
    // below never brings in another customer or another company.
    if (!fieldtext::same_padded(r.owner_key, c->owner_key, 20) ||
        !fieldtext::same_padded(r.company, CeCurrentCompany(), 8))
        return 0;
    if (fieldtext::same_padded(r.owner_type, c->owner_type, 4)) return 1;
    return fieldtext::same_padded(r.address_code, c->main_address, kCodeWidth) &&
           fieldtext::same_padded(r.owner_type, CE_OWNER_CUSTOMER, 4);
}

int offer_first_address()
{
    // Runs when the browse finds nothing to show; only key 9 accepts the offer. The return is 0
    // either way, and the outcome travels through g_add_offered.
    if (fpopmsg("no_delivery_adds") != 9) return 0;
    CeadxrefRec row;
    std::memset(&row, 0, sizeof row);
    g_add_offered = CeAddAddressCode(&row, 0) != 0;
    return 0;
}

bool erase_xref_row(const CeadxrefRec &row)
{
    // The row is read under lock in the update slot first, and the erase then acts on that slot.
    // If the lock or the read fails, nothing is erased.
    char key[FILE_KEY_LEN + 1];
    CeXrefKey(key, row.address_code, row.company, row.owner_type, row.owner_key);
    CeadxrefRec locked;
    if (CeWait(TABLE_CEADXREF, key, false, [&] {
            FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'D', 1, key, 1, locked);
            return *Geterrcode();
        }) < 0)
        return false;
    return FileErase(TABLE_CEADXREF, kUpdateSlot) != 0;
}

}  // namespace

extern "C" {

int CeAddressBrowse(char *code, CeAddressFilter filter)
{
    AppContextScope context("ce", "address");
    CeaddrRec row;
    std::memset(&row, 0, sizeof row);
    address_columns(row);
    // Without a filter the browse has no title of its own and shows the whole table. With one, the
    // title names the context's country, so the caller must have set the context before.
    if (filter) {
        BrSelrec(filter, nullptr);
        BrTitle(fmsg("address_browse", CeContext()->country, (const char *)nullptr));
    }
    const int key = browse(3, FileHandle(TABLE_CEADDR, kPlainSlot), "", 0, 1, reinterpret_cast<char *>(&row),
                           sizeof row);
    // Only key 9 is a choice. Any other key leaves the caller's code as it was; the buffer needs
    // eleven bytes.
    if (key == 9) std::snprintf(code, kCodeWidth + 1, "%s", row.address_code);
    return key == 9 ? 1 : 0;
}

int CePickGeneralAddress(char *code, CeaddrRec *buffer, const char *title)
{
    AppContextScope context("ce", "address");
    char start[FILE_KEY_LEN + 1] = "";
    // The code already entered becomes the start key only while the buffer holds no address yet;
    // otherwise the start key stays empty with length 0.
    if (!fieldtext::blank(code) && fieldtext::blank(buffer->address_code)) CeaddrRecKey1(start, code);
    address_columns(*buffer);
    if (title && *title) BrTitle(fmsg(title, (const char *)nullptr));
    const int key = browse(3, FileHandle(TABLE_CEADDR, kPlainSlot), start, (int)std::strlen(start), 1,
                           reinterpret_cast<char *>(buffer), sizeof *buffer);
    if (key == 9) std::snprintf(code, kCodeWidth + 1, "%s", buffer->address_code);
    return key == 9 ? 1 : 0;
}

int CeAddressXrefBrowse(const char *owner_key, const char *country_code, int maintain, const char *owner_type,
                        char *code)
{
    AppContextScope context("ce", "address");
    CeAddressContext *c = CeContext();
    // The context has to be filled before the browse opens: owner_row selects by its owner and
    // type, and CeAddAddressCode takes the new row's owner from it.
    fieldtext::pad(c->owner_key, owner_key, 20);
    fieldtext::pad(c->country, country_code, kCodeWidth);
    fieldtext::copy(c->owner_type, owner_type);
    CeadxrefRec row;
    std::memset(&row, 0, sizeof row);
    char start[FILE_KEY_LEN + 1] = "";
    // The start key is the code at its full index width: "AB" is followed by eight blanks.
    if (code && !fieldtext::blank(code)) fieldtext::copy(start, sizeof start, fieldtext::printed("%-10.10s", code).c_str());
    int key = 1;
    // Every pass sets up title, columns, exits and filter anew. In maintenance only key 1 ends the
    // loop, so the function then returns 0; without maintenance the first key ends it.
    for (;;) {
        BrTitle(fmsg("addxref_browse", owner_key, (const char *)nullptr));
        BrFormat(1, "address_code", 'S', 10, 0, row.address_code, 0);
        BrFormat(2, "name", 'S', 42, 0, row.owner_key, 0);
        // Column 2 is declared on owner_key but filled by address_name, which is why its width is
        // 42 and the callback writes at most 43 bytes with the terminator.
        brfmtfld(2, address_name);
        g_add_offered = false;
        if (maintain) {
            brmsg(3, fmsg("xref_keys", (const char *)nullptr));
            brexit(4);
            brexit(5);
            BrEmpres(offer_first_address);
        }
        BrSelrec(owner_row, nullptr);
        BrNodupl(10);
        key = browse(2, FileHandle(TABLE_CEADXREF, kBrowseSlot), start, (int)std::strlen(start), 1,
                     reinterpret_cast<char *>(&row), sizeof row);
        // The row last stood on becomes the next start key, so the list opens again near it after
        // an add, erase or amendment.
        CeXrefKey(start, row.address_code, row.company, row.owner_type, row.owner_key);
        if (g_add_offered) continue;
        if (key == 1 || !maintain) break;
        // Key 4 adds, key 5 erases in one transaction, and key 9, a choice elsewhere, amends the
        // row here.
        if (key == 4) CeAddAddressCode(&row, 0);
        else if (key == 5) CeRunWhole([&] { return erase_xref_row(row); });
        else if (key == 9) CeAddAddressCode(&row, 1);
    }
    if (key == 9 && code) std::snprintf(code, kCodeWidth + 1, "%.10s", row.address_code);
    return key == 9 ? 1 : 0;
}

// Adds a cross-reference for the context's owner, or with amend replaces the given one. Returns 1
// when the row was written; on 0 the caller's row is unchanged.
int CeAddAddressCode(CeadxrefRec *row, int amend)
{
    const CeAddressContext *c = CeContext();
    char code[31];
    fieldtext::copy(code, amend ? std::string(row->address_code, kCodeWidth).c_str() : "");
    const CeadxrefRec old = *row;
    char old_key[FILE_KEY_LEN + 1];
    CeXrefKey(old_key, old.address_code, old.company, old.owner_type, old.owner_key);
    openform("add_address_code");
    int key = 1;
    char wanted[FILE_KEY_LEN + 1];
    for (;;) {
        setkeys(1, 2, 9, 0);
        WRecordSourceLocation("GET", "gen/ceaddfun", 1708);
        key = getfield("address_code", "S30", code);
        if (key == 1) break;
        if (key == 2) {
            // The filter is handed the raw row and takes its first ten bytes as the address code,
            // or fewer if a null comes sooner.
            CeAddressBrowse(code, [](const char *r) {
                return CeAddressInCountry(std::string(r, strnlen(r, kCodeWidth)).c_str());
            });
            continue;
        }
        if (key != 9) continue;
        if (fieldtext::blank(code)) {
            fpopmsg("address_code_blank");
            continue;
        }
        CeXrefKey(wanted, code, CeCurrentCompany(), c->owner_type, c->owner_key);
        char probe[FILE_KEY_LEN + 1];
        std::snprintf(probe, sizeof probe, "%s", wanted);
        // The lookup works on its own copy, so wanted stays intact for the comparison and the
        // later read. When amending, a key equal to the old one is the row itself and passes; any
        // other existing key is refused as a duplicate.
        if (FileFindKey(TABLE_CEADXREF, kPlainSlot, 'D', 1, probe) && (!amend || std::strcmp(wanted, old_key) != 0))
            fpopmsg("address_code_exists", code);
        else if (!CeAddressInCountry(code))
            fpopmsg("address_code_invalid", code);
        else
            break;
    }
    bool done = false;
    if (key == 9) {
        CeadxrefRec fresh;
        std::memset(&fresh, 0, sizeof fresh);
        fieldtext::fill(fresh.address_code, code);
        fieldtext::fill(fresh.company, CeCurrentCompany());
        fieldtext::fill(fresh.owner_type, c->owner_type);
        fieldtext::pad(fresh.owner_key, c->owner_key);
        // The four search keys are blank-filled first, so that one left unset by the next call
        // holds blanks rather than the nulls of the memset.
        for (char *search : {fresh.search_key_1, fresh.search_key_2, fresh.search_key_3, fresh.search_key_4})
            fieldtext::pad(search, "", CE_SEARCH_WIDTH);
        CeFillXrefSearchKeys(c->country, &fresh);
        // The old row goes before the new one is written, both in one transaction: a failed erase
        // writes nothing, and a failed write does not lose the old link.
        done = CeRunWhole([&] {
            return (!amend || erase_xref_row(old)) && FileWriteRow(TABLE_CEADXREF, kUpdateSlot, fresh, 0) != 0;
        });
        if (done) {
            FileReadRow(TABLE_CEADXREF, kBrowseSlot, 'D', 1, wanted, 0, *row);
            BrEnsue(1);
        }
    }
    clearkeys();
    closform("add_address_code");
    return done ? 1 : 0;
}

}  // extern "C"
