// Codes laid out in their segments, one hyphen between each.
#include <cstdlib>
#include <cstring>
#include <string>

#include "gbrowse.h"

namespace {

// The longest text HyphenateCode hands back, so its result buffer needs 50 bytes with the
// terminator.
constexpr size_t kResultMax = 49;
constexpr int kListMax = 5;

const char *g_mask_cursor = "";

}  // namespace

extern "C" {

// Works in place: out never runs ahead of in, so no character is overwritten before it has been
// read.
void StripHyphensAndBlanks(char *text)
{
    char *out = text;
    for (const char *in = text; *in; ++in)
        if (*in != '-' && *in != ' ') *out++ = *in;
    *out = '\0';
}

// Hands out one length per call, so "3-2-4" gives 3, 2, 4 and then 0. The cursor points into the
// caller's mask, which must stay in place and unchanged until the last length is taken.
int NextSegmentLength(const char *mask, int restart)
{
    if (restart) g_mask_cursor = mask ? mask : "";
    if (!*g_mask_cursor || *g_mask_cursor == ' ') return 0;
    const char *hyphen = std::strchr(g_mask_cursor, '-');
    const std::string number = hyphen ? std::string(g_mask_cursor, hyphen) : std::string(g_mask_cursor);
    g_mask_cursor = hyphen ? hyphen + 1 : g_mask_cursor + std::strlen(g_mask_cursor);
    return std::atoi(number.c_str());
}

// With mask "2-3", "AB-12345" is first stripped to "AB12345", then cut into "AB" and "123". The
// result is "AB-123" and the return is 1, as "45" did not fit the segments; 0 means the whole code
// was placed. The caller's code stays stripped.
int HyphenateCode(char *result, char *code, const void *lengths, const char *type)
{
    StripHyphensAndBlanks(code);
    const bool mask = type && type[0] == 'S';
    std::string mask_text;
    const int *list = static_cast<const int *>(lengths);
    int listed = 0;
    auto next_length = [&](bool first) {
        if (mask) return NextSegmentLength(mask_text.c_str(), first ? 1 : 0);
        return listed < kListMax ? list[listed++] : 0;
    };
    if (mask) {
        // Filled before the first length is asked for, because the cursor is set on this string's
        // own text.
        mask_text = static_cast<const char *>(lengths);
        while (!mask_text.empty() && mask_text.back() == ' ') mask_text.pop_back();
    }
    std::string work;
    const std::string source = code;
    size_t at = 0;
    for (int length = next_length(true); length > 0 && at < source.size(); length = next_length(false)) {
        work += source.substr(at, (size_t)length) + "-";
        at += (size_t)length;
    }
    // Each segment was added with a hyphen behind it, so the last one goes.
    if (!work.empty()) work.pop_back();
    while (!work.empty() && work.back() == ' ') work.pop_back();
    work.resize(std::min(work.size(), kResultMax));
    std::memcpy(result, work.c_str(), work.size() + 1);
    return at < source.size() ? 1 : 0;
}

}  // extern "C"
