// The filled texts and digit words of a refund cheque.
#include "slcheques.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "fieldtext.h"

namespace {

// Appends whole copies of fill until there are n of them or CHEQUE_FILL_MAX characters, so n
// counts copies, not characters: "ab" with 3 gives "ababab". The last copy can overshoot the
// limit, hence the final cut.
std::string repeat(const char *fill, int n)
{
    std::string out;
    const std::string f = fill ? fill : "";
    if (f.empty()) return out;
    for (int i = 0; i < n && out.size() < CHEQUE_FILL_MAX; ++i) out += f;
    return out.substr(0, CHEQUE_FILL_MAX);
}

// Text longer than size - 1 is cut and still terminated; a size of 0 leaves out untouched.
void put(const std::string &text, char *out, size_t size)
{
    if (size == 0) return;
    std::snprintf(out, size, "%s", text.c_str());
}

}  // namespace

extern "C" {

void ChequeFillRepeat(const char *fill, int n, char *out, size_t size) { put(repeat(fill, n), out, size); }

// A width outside 1 to CHEQUE_FILL_MAX returns the name untrimmed and without its suffix.
// Otherwise "Smith", "Ltd", "*" and width 10 leave 10 - 5 - 3 = 2 copies: "SmithLtd**".
void ChequeFillNameWidth(const char *name, const char *suffix, const char *fill, int width, int at_least_one,
                         char *out, size_t size)
{
    const std::string n = name ? name : "";
    if (width < 1 || width > CHEQUE_FILL_MAX) {
        put(n, out, size);
        return;
    }
    const std::string t = fieldtext::trimmed(n.c_str());
    const std::string s = fieldtext::trimmed(suffix ? suffix : "");
    if (t.size() + s.size() > CHEQUE_FILL_MAX + 1) {
        put(n, out, size);
        return;
    }
    int count = width - static_cast<int>(t.size()) - static_cast<int>(s.size());
    // Without at_least_one, a negative count adds no fill and the text stays longer than width.
    if (at_least_one && count < 1) count = 1;
    put((t + s + repeat(fill, count)).substr(0, CHEQUE_FILL_MAX), out, size);
}

void SplitAmountText(const char *amount, char *whole, size_t whole_size, char *fraction, size_t fraction_size)
{
    const std::string a = amount ? amount : "";
    const size_t dot = a.find('.');
    // With no point, dot is npos and substr takes the whole text.
    put(a.substr(0, dot), whole, whole_size);
    put(dot == std::string::npos ? std::string() : a.substr(dot + 1), fraction, fraction_size);
}

int ChequeDigitWords(const char *whole, int p_layout, const char table[10][CHEQUE_WORD_SIZE],
                     char words[CHEQUE_DIGITS_P][CHEQUE_WORD_SIZE])
{
    const int positions = p_layout ? CHEQUE_DIGITS_P : CHEQUE_DIGITS;
    std::string digits = whole ? whole : "";
    const size_t first = digits.find_first_not_of(' ');
    digits = first == std::string::npos ? std::string() : digits.substr(first);
    while (!digits.empty() && digits.back() == ' ') digits.pop_back();
    // More digits than boxes would print the leading digits only: another
    // amount on a cheque that looks complete.
    if (static_cast<int>(digits.size()) > positions) return 0;
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    // Clears all CHEQUE_DIGITS_P rows in either layout, so the caller must supply them all. The
    // refusals above leave words unchanged.
    std::memset(words, 0, sizeof(char) * CHEQUE_DIGITS_P * CHEQUE_WORD_SIZE);
    // Right-aligns the digits; padding takes the zero word. With five positions, "125" uses table
    // entries 0, 0, 1, 2, 5.
    const std::string right = std::string(positions - digits.size(), ' ') + digits;
    for (int i = 0; i < positions; ++i) {
        const int d = right[i] == ' ' ? 0 : right[i] - '0';
        std::snprintf(words[i], CHEQUE_WORD_SIZE, "%s", table[d]);
    }
    return 1;
}

// Compacts in place: to never passes from, so no unread character is overwritten.
void RemoveChar(char *text, char c)
{
    if (!text) return;
    char *to = text;
    for (const char *from = text; *from; ++from)
        if (*from != c) *to++ = *from;
    *to = '\0';
}

}  // extern "C"
