// Locked reads of commitment entries with the pop-up for a missing one, and
// the test whether a document already has entries in a history.
#include <cstdio>
#include <cstring>
#include <string>

#include "commitrows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "nlcohis.h"

namespace {

using namespace commitrows;

// The missing entry named by its document and nominal code.
void show_missing(const NlcohisRec &record, const char *title)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    const CommitMainKeyParts key = commitrows::MainKeyParts(MainKey(record));
    const std::string document = key.part3, code = key.part1;
    fpopmsg(title);
    fpopmsg("missing_com_key", document.c_str(), code.c_str());
    restapp(app);
}

// Returns 1 with the entry read and locked, else 0 with the caller's record as it was passed in. A
// missing entry and one locked elsewhere both give 0, but a locked one brings no pop-up even with
// show set.
int read_locked_or_show(NlcohisRec *record, int handle, NlcohisX *extension, int show, const char *title)
{
    dbi_unlock(handle, 0);
    // The read may write into the record before it fails, so this copy is what gets restored and
    // named in the pop-up.
    NlcohisRec wanted = *record;
    if (ReadEntryLocked(handle, record, extension) >= 0) return 1;
    const bool held = *Geterrcode() == LOCKED;
    *record = wanted;
    if (show && !held) show_missing(wanted, title);
    return 0;
}

// Padding the number to ten characters keeps a short one from matching a longer one: "PO12" gets
// six blanks, which "PO123" does not match. A null document searches for ten blanks. Just the
// first entry found is tested, and a match also shows a pop-up.
int document_in_history(char kind, const char *document, int handle)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    const std::string number = fieldtext::printed("%-10.10s", document ? document : "");
    // Index 4 begins with the requisition and index 2 with the document, so either can be searched
    // by number alone.
    const int index = kind == 'R' ? 4 : 2;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", number.c_str());
    HistoryFind(handle, index, key);
    NlcohisRec entry;
    int found = 0;
    if (HistoryRead(handle, 'N', index, key, 0, &entry, nullptr) &&
        std::strncmp(IndexedText(entry, index), number.c_str(), 10) == 0 &&
        (kind != 'R' || entry.source[0] == '1')) {
        fpopmsg(kind == 'R' ? "req_in_nlcom_file" : "ord_in_nlcom_file", number.c_str());
        found = 1;
    }
    restapp(app);
    return found;
}

}  // namespace

extern "C" {

int NlcohisReadLocked(NlcohisRec *record, int handle, NlcohisX *extension, int show)
{
    return read_locked_or_show(record, handle, extension, show, "commitment_missing");
}

int NlcohisgReadLocked(NlcohisRec *record, int handle, NlcohisX *extension, int show)
{
    return read_locked_or_show(record, handle, extension, show, "commitment_missing_g");
}

// Locks the first entry whose main key starts with these 31 characters: code 16, source 1,
// document 14. No HistoryFind is made here; NlcohisMirrorFirstToVl positions the handle before it
// calls.
int NlcohisReadLockedByKey(NlcohisRec *record, int handle, const char *prefix, NlcohisX *extension)
{
    const std::string wanted = fieldtext::printed("%-31.31s", prefix ? prefix : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    NlcohisRec next;
    if (!HistoryRead(handle, 'N', 1, key, 0, &next, nullptr) ||
        std::strncmp(MainKey(next), wanted.c_str(), 31) != 0) {
        // The record is cleared and given just the wanted prefix, so that show_missing can take
        // the document and code out of it. The caller's former contents are lost.
        std::memset(record, 0, sizeof *record);
        std::snprintf(MainKey(*record), 44, "%s", wanted.c_str());
        show_missing(*record, "commitment_missing");
        return 0;
    }
    *record = next;
    return read_locked_or_show(record, handle, extension, 1, "commitment_missing");
}

void NlcohisShowMissing(const NlcohisRec *record, int gross)
{
    if (record) show_missing(*record, gross ? "commitment_missing_g" : "commitment_missing");
}

int PoDocumentInHistory(char kind, const char *document, int handle)
{
    return document_in_history(kind, document, handle);
}

int PoDocumentInGrossHistory(char kind, const char *document, int handle)
{
    return document_in_history(kind, document, handle);
}

}  // extern "C"
