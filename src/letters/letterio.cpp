// Payment letters as rows, each file through one handle kept for the run.
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "letterio.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

struct SharedHandle {
    const char *dir_key;
    int handle = -1;
    std::string path;
};

SharedHandle g_letters{"CMFILESDD", -1, ""}, g_pl_letters{"CMFILESDD", -1, ""};

// The letters file of the run's variant: with payment details the one with
// extension columns.
bool cm_variant() { return IsDa0417Installed() != 0; }
const char *letters_table() { return cm_variant() ? "cmletts.m" : "sllett.m"; }

int shared_handle(SharedHandle &h, const char *table, int operation, int value)
{
    switch (operation) {
    case LETTER_HANDLE_OPEN:
        if (h.handle < 0) {
            h.path = evalpath(fieldtext::trimmed(GetSysKey(h.dir_key, "01")).c_str(), table);
            h.handle = -1;
        }
        AOpen(h.path.c_str(), nullptr, value, 0, &h.handle, 1, 1);
        if (h.handle < 0) h.handle = -1;
        break;
    case LETTER_HANDLE_CLOSE:
        if (h.handle >= 0) dbi_close(h.handle, 0);
        h.handle = -1;
        break;
    case LETTER_HANDLE_SET: h.handle = value; break;
    default: break;
    }
    return h.handle;
}

bool good() { return *Geterrcode() >= 0; }

int read_pl_letter(char mode, const char *key, int index, int lock, CmPlLetterRec *row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key);
    AReadRow(CmPlLetterHandle(LETTER_HANDLE_GET, 0), ModeNumber(mode), k, index, lock, *row);
    return good() ? 1 : 0;
}

} // namespace

extern "C" {

int LetterFileHandle(int operation, int value)
{
    // The sales letters keep their directory by variant.
    g_letters.dir_key = cm_variant() ? "CMFILESDD" : "SLFILESDD";
    return shared_handle(g_letters, letters_table(), operation, value);
}

int CmPlLetterHandle(int operation, int value) { return shared_handle(g_pl_letters, "cmpllet.m", operation, value); }

int FindLetter(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key);
    const int handle = LetterFileHandle(LETTER_HANDLE_GET, 0);
    if (cm_variant()) {
        CmlettsX scratch;
        SelectExtensions(TABLE_CMLETTS, -1);
        FileReadX(TABLE_CMLETTS, 0, handle, 'D', index, k, lock, row, ext ? ext : &scratch, 0, sizeof *row,
                  sizeof scratch);
    } else {
        AReadRow(handle, DBI_READ_D, k, index, lock, *row);
    }
    return good() ? 1 : 0;
}

char LetterState(const LetterRec *row) { return row->status[2]; }

int CmPlLetterFind(const char *key, int index, int lock, CmPlLetterRec *row)
{
    return read_pl_letter('D', key ? key : "", index, lock, row);
}

int CmPlLetterRead(int lock, int index, CmPlLetterRec *row)
{
    char key[FILE_KEY_LEN + 1];
    if (index == 2) CmPlLetterRecKey2(key, row->supplier_inv);
    else CmPlLetterRecKey1(key, row->letter_no);
    if (read_pl_letter('N', key, index, lock, row)) return 1;
    if (*Geterrcode() == ENDFILE) {
        // Back to the start, so that the next walk begins there.
        CmPlLetterRec first;
        read_pl_letter('D', "", index, 0, &first);
        Seterrcode(ENDFILE);
    }
    return 0;
}

} // extern "C"
