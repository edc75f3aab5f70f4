// Reading a posting file line by line. A line longer than its kind allows
// is cut there and the rest passed over, so the next read starts on the
// next line rather than inside this one.
#include <cstdio>
#include <cstring>

#include "fieldtext.h"
#include "korel.h"
#include "nlpostfile.h"

extern "C" {

// Takes posting-file lines apart by prefix and fixed column. NlReadPostingLine fills the caller's
// buffer, the prefix tests tell EMU and LINK lines from the rest, and NlCheckAmountFields goes
// through NlLineColumn to look at the amounts. Nothing is remembered between calls except the
// position in the file.
int IsEmuLine(const char *line) { return line && std::strncmp(line, " EMU", 4) == 0 ? 1 : 0; }

// Columns count from 1, and positions past the end of the line read as blanks, so a short line is
// accepted; out needs width + 1 bytes.
void NlLineColumn(const char *line, int column, int width, char *out)
{
    size_t length = std::strlen(line);
    for (int i = 0; i < width; ++i) {
        size_t at = (size_t)(column - 1 + i);
        out[i] = at < length ? line[at] : ' ';
    }
    out[width] = '\0';
}

int IsLinkLine(const char *line) { return line && std::strncmp(line, " LINK", 5) == 0 ? 1 : 0; }

int NlCheckAmountFields(const char *line, char *field_out, int log, const char *first_argument)
{
    static const int kColumns[] = {55, 100, 120};
    for (int i = 0; i < 3; ++i) {
        char field[NL_AMOUNT_FIELD + 1];
        NlLineColumn(line, kColumns[i], NL_AMOUNT_FIELD, field);
        if (fieldtext::blank(field)) continue;
        const char *point = std::strchr(field, '.');
        // A filled field passes only when its point comes early enough. One without a point is
        // refused too, and the first refusal ends the check.
        if (point && point - field < NL_AMOUNT_POINT_WITHIN) continue;
        std::strcpy(field_out, field);
        if (log) {
            char account[17];
            NlLineColumn(line, 1, 16, account);
            char id[32];
            std::snprintf(id, sizeof id, "%s%d", "nl_amount_overrun", i + 1);
            printlog(fmsg(id, first_argument ? first_argument : "", account, field, 0), (const char *)nullptr);
        }
        return -1;
    }
    return 0;
}

int NlReadPostingLine(FILE *file, char *line)
{
    line[0] = '\0';
    if (!file) return 0;
    size_t length = 0;
    bool any = false;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        any = true;
        if (c == '\n') break;
        if (length < NL_POSTING_LINE) line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    if (IsEmuLine(line) && length > NL_EMU_LINE) line[NL_EMU_LINE] = '\0';
    // An empty line still gives 1, because its newline was read; 0 means end of file or no file.
    return any ? 1 : 0;
}

}  // extern "C"
