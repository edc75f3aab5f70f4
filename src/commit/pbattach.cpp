// Items attached to budget lines: numbering within a line's chain, and the
// bookmarks that point at nodes and items.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "keyformats.h"
#include "pbtree.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 2;
constexpr int kLastItemNumber = 9999;

// The highest item number of the id's chain in any version, 0 for none.
int highest_number(const std::string &chain_key)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    // Past every version of the last possible number: the row before it is the highest.
    std::snprintf(key, sizeof key, "%s%04d~~~", chain_key.c_str(), kLastItemNumber);
    FileFindKey(TABLE_PBATTCOM, kSlot, 'D', 1, key);
    PbattcomRec row;
    if (!FileReadRow(TABLE_PBATTCOM, kSlot, 'P', 1, key, 0, row)) return 0;
    // The row before can belong to another id or chain, so it counts only when the whole prefix
    // matches. An empty chain gives 0, and its first item gets number 1.
    if (std::strncmp(row.item_key, chain_key.c_str(), chain_key.size()) != 0) return 0;
    return PbAttachedNumber(&row);
}

}  // namespace

extern "C" {

// Takes the number from the third part of the item key, where it stands zero-filled: "0012" gives
// 12.
int PbAttachedNumber(const PbattcomRec *record)
{
    PbattcomKeyParts key{};
    PbattcomKeySplit(record->item_key, &key);
    return std::atoi(key.part3);
}

// Fills in the key, end version and status of the caller's record and writes it. The caller sets
// the other fields first, the chain pointers among them. Returns -1, or 0 with the reason in
// PbStatus.
int PbNewAttached(PbattcomRec *record, char chain, const char *id, const char *version)
{
    const std::string chain_key = fieldtext::printed("%-9.9s%c", id ? id : "", chain);
    const int number = highest_number(chain_key) + 1;
    // Numbering goes on from the highest on file, so once 9999 is taken the chain accepts no more
    // items, even with gaps lower down.
    if (number > kLastItemNumber) {
        PbSetStatus(PB_NO_ITEM_NUMBER);
        return 0;
    }
    // The item number is zero-filled in its part.
    PbattcomKeyParts key{};
    fieldtext::copy(key.part1, id);
    key.part2[0] = chain;
    char digits[12];
    std::snprintf(digits, sizeof digits, "%0*d", (int)sizeof key.part3 - 1, number);
    fieldtext::copy(key.part3, digits);
    fieldtext::copy(key.part4, version);
    PbattcomKeyBuild(record->item_key, &key);
    PbBlankVersion(record->end_version);
    std::snprintf(record->item_status, sizeof record->item_status, "C");
    if (!FileWriteRow(TABLE_PBATTCOM, kSlot, *record)) {
        PbSetStatus(PB_WRITE_FAILED);
        return 0;
    }
    return -1;
}

// Erases the node's bookmarks on one item, or with number 0 those on the node itself, for which
// the chain is not compared.
int PbRemoveBookmarks(const char *id, int number, char chain)
{
    char key[FILE_KEY_LEN + 1];
    PbbookmkRecKey2(key, id);
    const std::string node(key);
    // The keys are gathered first and the rows erased afterwards, so the scan of index 2 is over
    // before index 1 is read in the same slot.
    std::vector<std::string> marks;
    PbbookmkRec row;
    for (char mode = 'D'; FileReadRow(TABLE_PBBOOKMK, kSlot, mode, 2, key, 0, row); mode = 'N') {
        if (std::strncmp(row.node_id, node.c_str(), 9) != 0) break;
        if (row.item_number == number && (number == 0 || row.chain[0] == chain)) marks.push_back(row.bookmark_key);
    }
    for (const std::string &mark : marks) {
        std::snprintf(key, sizeof key, "%s", mark.c_str());
        // FileErase takes no key, so each row is read again by its full key just before it goes.
        if (!FileReadRow(TABLE_PBBOOKMK, kSlot, 'D', 1, key, 1, row) || !FileErase(TABLE_PBBOOKMK, kSlot)) {
            PbSetStatus(PB_WRITE_FAILED);
            return 0;
        }
    }
    return -1;
}

// Ends the items with status 'C'; items in another status keep the end version they have. The item
// rows stay on file, while their bookmarks are erased.
int PbEndAttachedItems(const char *id, const char *end_version)
{
    const std::string node = fieldtext::printed("%-9.9s", id ? id : "");
    std::vector<std::string> current;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", node.c_str());
    FileFindKey(TABLE_PBATTCOM, kSlot, 'D', 1, key);
    PbattcomRec row;
    while (FileReadRow(TABLE_PBATTCOM, kSlot, 'N', 1, key, 0, row) && std::strncmp(row.item_key, node.c_str(), 9) == 0)
        if (row.item_status[0] == 'C') current.push_back(fieldtext::printed("%.17s", row.item_key));
    for (const std::string &item : current) {
        if (!FileReadForUpdate(TABLE_PBATTCOM, kSlot, item.c_str(), &row, nullptr, LOCK_WAIT, 0)) {
            // PB_LOCKED lets as_one_change wait and try again, where a missing row ends the
            // change.
            PbSetStatus(*Geterrcode() == LOCKED ? PB_LOCKED : PB_NOT_FOUND);
            return 0;
        }
        std::snprintf(row.end_version, sizeof row.end_version, "%.3s", end_version);
        std::snprintf(row.item_status, sizeof row.item_status, "D");
        const bool ok = FileRewriteRow(TABLE_PBATTCOM, kSlot, row) != 0;
        FileUnlock(TABLE_PBATTCOM, kSlot);
        if (!ok) {
            PbSetStatus(PB_WRITE_FAILED);
            return 0;
        }
        // The tenth character of the item key is its chain, needed because each chain has its own
        // numbering.
        if (!PbRemoveBookmarks(node.c_str(), PbAttachedNumber(&row), row.item_key[9])) return 0;
    }
    return PbRemoveBookmarks(node.c_str(), 0, ' ');
}

}  // extern "C"
