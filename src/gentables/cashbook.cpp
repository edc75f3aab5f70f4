// Cash-book helpers: the walk over one batch's rows, transaction headers with
// the extension files their own columns ask for, and the bank account behind
// a bank code.
#include "cashbook.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbrecs.h"
#include "cwin.h"
#include "defs.h"
#include "families.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "keyformats.h"
#include "predicates.h"
#include "runstate.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kBatchCodeWidth = 8;
constexpr size_t kKeyNameSize = sizeof(SysdirRec::key_name), kKeyValueSize = sizeof(SysdirRec::key_value);

// One walk is remembered at a time: CbbatchScanStart fills this and CbbatchScanNext reads it, so
// starting a second walk replaces the batch, lock and slot of the first.
struct BatchWalk {
    char batch_code[kBatchCodeWidth + 1];
    int lock;
    int slot;
};

BatchWalk g_walk;

void forget_walk() { g_walk = BatchWalk{}; }

// The constant exists so that the registration runs during static initialisation; its value is not
// read here.
[[maybe_unused]] const int kWalkKept = RegisterRunState(forget_walk);

bool document_text(const char *text, size_t size) { return !fieldtext::blank(text, size); }

} // namespace

extern "C" {

// Returns -1 whether or not the key was found; only CbbatchScanNext tells whether the batch has
// rows.
int CbbatchScanStart(const char *key, int lock, int slot)
{
    char position[CBBATCHKEY1_SIZE];
    std::snprintf(position, sizeof position, "%s", key ? key : "");
    CbbatchFindKey(position, slot, 'D', 1);
    // The whole key sets the position but only its first eight characters are kept for the
    // comparison, so a longer key can start the walk partway through a batch.
    std::snprintf(g_walk.batch_code, sizeof g_walk.batch_code, "%.*s", kBatchCodeWidth, key ? key : "");
    g_walk.lock = lock;
    g_walk.slot = slot;
    return -1;
}

// Returns 0 both when the read fails and at the first row of another batch; in the second case
// that foreign row is already in the record, so use the record only after a 1.
int CbbatchScanNext(void *record)
{
    // The row begins with its first key: the read follows it in the record.
    char *row = static_cast<char *>(record);
    if (!CbbatchRead(row, g_walk.lock, g_walk.slot, 'N', 1, row)) return 0;
    CbbatchKey1Parts parts;
    CbbatchKey1Split(row, &parts);
    return std::strcmp(parts.part1, g_walk.batch_code) == 0 ? 1 : 0;
}

int CbtranhExtFlag1(const CbtranhX *ext) { return ext && ext->trn_mc_extension[0] == 'Y'; }

int CbtranhExtFlag2(const CbtranhX *ext) { return ext && ext->stat_mc_extension[0] == 'Y'; }

int CbtranhWriteExt(const CbtranhRec *record, const CbtranhX *ext, int slot, int flag)
{
    // Either flag column holding 'Y' selects the same extension file, while the document file
    // needs the feature in use and at least one document text that is not blank. A null ext
    // selects neither.
    if (CbtranhExtFlag1(ext) || CbtranhExtFlag2(ext)) SelectExtensions(TABLE_CBTRANH, TABLE_CBTRNHMC);
    if (ext && IsNlDa1169InUse() && (document_text(ext->source_document, sizeof ext->source_document) ||
                              document_text(ext->stat_document, sizeof ext->stat_document)))
        SelectExtensions(TABLE_CBTRANH, TABLE_CBTRNHDC);
    return FileWriteX(TABLE_CBTRANH, slot, -1, record, ext, flag, sizeof *record, sizeof *ext);
}

int CbtranhReadX(CbtranhRec *record, CbtranhX *ext, int lock, int slot, char mode, int index, char *key)
{
    SelectExtensions(TABLE_CBTRANH, -1);
    return FileReadX(TABLE_CBTRANH, slot, -1, mode, index, key, lock, record, ext, 0, sizeof *record,
                     sizeof *ext);
}

int CbtranhRewriteX(const CbtranhRec *record, const CbtranhX *ext, int slot)
{
    // Unlike the write, this selects with -1 whatever the flag and document columns now hold.
    SelectExtensions(TABLE_CBTRANH, -1);
    return FileRewriteX(TABLE_CBTRANH, slot, -1, record, ext, nullptr, sizeof *record, sizeof *ext);
}

void CbbankKeyCopy(char *destination, const char *source)
{
    fieldtext::copy(destination, CBBANK_KEY_SIZE, source ? source : "");
}

// Goes from bank code to account in two reads: code "01" looks up the system key "CBBANK01", whose
// value is the key of the bank record. Returns -1 when found, or 0 after a message. The first read
// overwrites the shared system record.
int CbBankLookup(const char *bank_code, CbbankRec *record)
{
    auto &sysrec = *reinterpret_cast<SysdirRec *>(Getsyrec());
    const std::string name = std::string("CBBANK") + (bank_code ? bank_code : "");
    // A code too long for a key name names no key, rather than a shorter one.
    const bool fits = name.size() < kKeyNameSize;
    char name_key[SYSDIR_M_KEY1_LEN + 1];
    SysdirRecKey1(name_key, name.c_str());
    if (!fits || !FileReadRow(TABLE_SYSDIR, 1, 'D', 1, name_key, 0, sysrec)) {
        // No read ran for an oversized name, so the status word has to be set by hand.
        if (!fits) Seterrcode(MISSING);
        fpopmsg("cbbank_not_found", bank_code ? bank_code : "");
        return 0;
    }
    const std::string account = fieldtext::trimmed(sysrec.key_value, kKeyValueSize);
    // The trimmed account also goes back into the shared system record, where later code sees it
    // without padding.
    fieldtext::copy(sysrec.key_value, account.c_str());
    char key[CBBANK_KEY_SIZE];
    CbbankKeyCopy(key, account.c_str());
    if (CbbankRead(record, 0, 1, 'D', 1, key)) return -1;
    fpopmsg("cb_acc_not_found", account.c_str());
    return 0;
}

} // extern "C"
