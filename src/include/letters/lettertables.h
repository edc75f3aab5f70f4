// The handle functions of the letters' tables share one shape: a handle kept
// for the run, -1 while closed, opened in the directory of a system key.
#ifndef LETTERS_LETTERTABLES_H
#define LETTERS_LETTERTABLES_H

#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "typedrow.h"
#include "letters_services.h"

struct LetterTable {
    const char *dir_key;       // system key of the directory (read with "01")
    const char *descriptor;
    int dictionary_variant;    // opened with the dictionary variant of the open
    int handle = -1;
    std::string path;
    LetterTable(const char *dir, const char *name, int variant)
        : dir_key(dir), descriptor(name), dictionary_variant(variant) {}
};

// The operations of LETTER_HANDLE_*: open builds the path while the handle
// is closed and opens it with value as open mode (an open handle is only
// positioned), close closes an open one, set takes value as the handle.
int LetterTableHandle(LetterTable &table, int operation, int value);

// The next row after key on index through a handle: 1 read; 0 otherwise,
// and at the end of the file the table is put back at its start with
// ENDFILE left in the status word.
template <typename Rec>
int LetterNextRow(int handle, const char *key, int index, int lock, Rec *row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    AReadRow(handle, DBI_READ_N, k, index, lock, *row);
    if (*Geterrcode() >= 0) return 1;
    if (*Geterrcode() == ENDFILE) {
        Rec first;
        char blank[FILE_KEY_LEN + 1] = "";
        AReadRow(handle, DBI_READ_D, blank, index, 0, first);
        Seterrcode(ENDFILE);
    }
    return 0;
}

// A handle function's table open while the scope lives: opened with mode
// when it was closed, and closed again at the end only then; a handle the
// caller holds open stays open for the caller.
struct LetterHandleOpen {
    int (*handle_fn)(int, int);
    bool opened;
    LetterHandleOpen(int (*fn)(int, int), int mode) : handle_fn(fn), opened(fn(LETTER_HANDLE_GET, 0) < 0)
    {
        if (opened) handle_fn(LETTER_HANDLE_OPEN, mode);
    }
    ~LetterHandleOpen()
    {
        if (opened) {
            const int status = *Geterrcode();
            handle_fn(LETTER_HANDLE_CLOSE, 0);
            Seterrcode(status);
        }
    }
    LetterHandleOpen(const LetterHandleOpen &) = delete;
    LetterHandleOpen &operator=(const LetterHandleOpen &) = delete;
};

// The size of a state's text: the message cut to 20 characters.
enum { LETTER_STATE_TEXT_SIZE = 21 };

#endif
