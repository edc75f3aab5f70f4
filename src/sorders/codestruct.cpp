// Code structures of the nominal ledger and of job costing.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codestruct.h"

namespace {

// Turns a text such as "2-3-4" into up to five segment widths, and uses them to put dashes into a
// bare code. The widths end at the first zero, so an array filled by ParseCodeStructure can go
// straight to FormatCodeByStructure. Nothing is kept between calls.
constexpr int kSegments = 5;
constexpr size_t kMaxCode = 16;

}  // namespace

extern "C" {

int ParseCodeStructure(const char *text, int *segments_out)
{
    for (int i = 0; i < kSegments; ++i) segments_out[i] = 0;
    char work[32];
    std::snprintf(work, sizeof work, "%.31s", text ? text : "");
    int count = 0;
    const char *p = work;
    while (*p && count < kSegments) {
        while (*p == ' ' || *p == '-') ++p;
        // A dash is skipped above as a separator, so no width is read as negative.
        if (!std::isdigit((unsigned char)*p)) break;
        segments_out[count++] = (int)std::strtol(p, const_cast<char **>(&p), 10);
    }
    return count;
}

int CodeStructureWidth(const int *segments, int count)
{
    // Each segment brings one dash and the last is taken off: 2, 3, 4 gives 3 + 4 + 5 - 1 = 11.
    int width = 0;
    for (int i = 0; i < count; ++i)
        if (segments[i] != 0) width += segments[i] + 1;
    return width > 0 ? width - 1 : 0;
}

int FormatCodeByStructure(char *code, const int *segments)
{
    std::string text(code);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() > kMaxCode) return -1;
    std::string bare;
    for (char c : text) {
        if (c == '-') continue;
        if (!std::isalnum((unsigned char)c)) return -1;
        bare += c;
    }
    int sum = 0;
    int covered = -1;
    int used = 0;
    for (int i = 0; i < kSegments && segments[i] >= 1; ++i) {
        sum += segments[i];
        used = i + 1;
        // The code must end exactly on a segment boundary: with 2-3-4, "ABCDE" matches at 5,
        // becomes "AB-CDE" and returns 2; all nine characters return 0.
        if ((int)bare.size() == sum) covered = used;
    }
    if (covered < 0) return -1;
    std::string out;
    size_t at = 0;
    for (int i = 0; i < covered; ++i) {
        if (i > 0) out += '-';
        out += bare.substr(at, (size_t)segments[i]);
        at += (size_t)segments[i];
    }
    if (out.size() > kMaxCode) return -1;   // would not fit the caller's code field
    std::strcpy(code, out.c_str());
    return covered == used ? 0 : covered;
}

}  // extern "C"
