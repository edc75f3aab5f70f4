// Code structures of the nominal ledger and of job costing.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codestruct.h"

namespace {

constexpr int kSegments = 5;
constexpr size_t kMaxCode = 16;
constexpr int kStructureScan = 30;

// Which characters a code may hold besides hyphens.
enum class CodeChars { Plain, Wild };

bool code_char(char c, CodeChars chars)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return chars == CodeChars::Wild && (c == '!' || c == '*' || c == '?');
}

// Leading digits of a segment as the runtime converts them (0 without any).
int segment_value(const char *from, const char *to) { return std::atoi(std::string(from, to).c_str()); }

// The source's first 16 characters with a hyphen at each segment boundary
// that another entry follows (at most four: 20 characters); a zero length
// ends the boundaries, so nothing is put behind the one before it.
std::string hyphenated(const int *segments, const char *source)
{
    std::string out;
    long boundary = segments[0] > 0 && kSegments > 1 ? segments[0] : LONG_MAX;
    int next = 1;
    const size_t n = source ? std::min(std::strlen(source), kMaxCode) : 0;
    for (size_t i = 0; i < n; ++i) {
        if ((long)i == boundary) {
            out += '-';
            const int add = segments[next++];
            boundary = add > 0 && next < kSegments ? boundary + add : LONG_MAX;
        }
        out += source[i];
    }
    return out;
}

int format_code(char *code, const int *segments, CodeChars chars)
{
    std::string text(code);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() > kMaxCode) return -1;
    std::string bare;
    for (char c : text) {
        if (c == '-') continue;
        if (!code_char(c, chars)) return -1;
        bare += c;
    }
    int total = 0;
    int answer = -1;
    for (int k = 0; k < kSegments && segments[k] > 0; ++k) {
        total += segments[k];
        if ((int)bare.size() == total && k + 1 < kSegments && segments[k + 1] > 0) {
            answer = k + 1;
            break;
        }
    }
    if (answer < 0 && (int)bare.size() == total) answer = 0;
    if (answer < 0) return -1;
    const std::string out = hyphenated(segments, bare.c_str());
    // The callers' code fields hold 16 characters, hyphens included.
    if (out.size() > kMaxCode) return -1;
    std::memcpy(code, out.c_str(), out.size() + 1);
    return answer;
}

}  // namespace

extern "C" {

int ParseCodeStructure(const char *text, int *segments_out)
{
    for (int i = 0; i < kSegments; ++i) segments_out[i] = 0;
    char work[32];
    std::memset(work, 0, sizeof work);
    if (text) std::strncpy(work, text, sizeof work - 1);
    int k = 0;
    const char *start = work;
    for (int at = 0; at < kStructureScan && k < kSegments; ++at) {
        if (work[at] == '-') {
            segments_out[k++] = segment_value(start, work + at);
            start = work + at + 1;
        } else if (work[at] == '\0') {
            segments_out[k] = segment_value(start, work + at);
            break;
        }
        // A segment still open at the 30th character is not taken.
    }
    int count = 0;
    for (int i = 0; i < kSegments; ++i)
        if (segments_out[i] > 0) count = i + 1;
    return count;
}

int CodeStructureWidth(const int *segments, int count)
{
    int width = 0;
    for (int i = 0; i < count; ++i)
        if (segments[i] != 0) width += segments[i] + 1;
    return width > 0 ? width - 1 : 0;
}

int FormatCodeByStructure(char *code, const int *segments) { return format_code(code, segments, CodeChars::Plain); }

int FormatCodeByStructureEx(char *code, const int *segments) { return format_code(code, segments, CodeChars::Wild); }

int InsertCodeHyphens(const int *segments, char *destination, const char *source)
{
    const std::string out = hyphenated(segments, source);
    std::memcpy(destination, out.c_str(), out.size() + 1);
    return 0;
}

int InsertCodeHyphensEx(const int *segments, char *destination, const char *source)
{
    return InsertCodeHyphens(segments, destination, source);
}

}  // extern "C"
