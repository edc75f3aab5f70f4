// Reading a posting file line by line. A line longer than its kind allows
// is cut there and the rest passed over, so the next read starts on the
// next line rather than inside this one.
#include <cstdio>
#include <cstring>

#include "nlpostfile.h"

extern "C" {

int IsEmuLine(const char *line) { return line && std::strncmp(line, " EMU", 4) == 0 ? 1 : 0; }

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
    return any ? 1 : 0;
}

}  // extern "C"
