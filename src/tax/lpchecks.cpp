// Checks of fiscal-document data: reference codes, transit codes, shipment
// times and company registration numbers.
#include "lpchecks.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

// Returns -1 when a row with this key is found through the index and 0 when none is. With show
// set, a miss also pops up the message with the trimmed key. The row itself is dropped.
template <class Rec>
int key_on_file(int table, int index, char *key, int show, const char *message)
{
    Rec row;
    if (FileReadRow(table, 1, 'D', index, key, 0, row)) return -1;
    if (show) fpopmsg(message, fieldtext::trimmed(key).c_str());
    return 0;
}

template <class Rec>
int code_on_file(int table, char *(*make_key)(char *, const char *), const char *code, int show, const char *message)
{
    char key[FILE_KEY_LEN + 1];
    make_key(key, code);
    return key_on_file<Rec>(table, 1, key, show, message);
}

bool same_state(const char *state, const char *key_name)
{
    // A system key left blank matches no state, so a blank delivery state does not pass for local
    // when the key is not set.
    const std::string wanted = fieldtext::trimmed(GetSysKeyText(key_name));
    return !wanted.empty() && fieldtext::trimmed(state, 2) == wanted;
}

// The kind of place a state is, as the transit-code pop-up names it.
const char *place_of(const char *state, int directed)
{
    // Local is tested first, so it wins when two of the keys name the same state.
    if (same_state(state, "LPLOCSTATE")) return "local";
    if (directed && same_state(state, "LPEXPORT")) return "export";
    if (!directed && same_state(state, "LPIMPORT")) return "import";
    return nullptr;
}

// A whole number of at most two digits between blanks, no higher than top.
bool number_up_to(const char *text, int top)
{
    if (!text) return false;
    const std::string t = fieldtext::stripped(text);
    // With at most two characters, each a digit, atoi cannot overflow and signs are refused; "7"
    // and "07" both pass.
    if (t.empty() || t.size() > 2) return false;
    for (char c : t)
        if (!std::isdigit((unsigned char)c)) return false;
    return std::atoi(t.c_str()) <= top;
}

// The weights are aligned to the right: 12 digits start at weight 5, 13 at weight 6. A weighted
// sum of 102 leaves 3 when divided by 11 and gives 11 - 3 = 8; remainders 0 and 1 would give 11
// and 10, which become 0.
int check_digit(const int *digits, int count)
{
    static const int weights[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const int *w = weights + (13 - count);
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += digits[i] * w[i];
    const int digit = 11 - sum % 11;
    return digit >= 10 ? 0 : digit;
}

} // namespace

extern "C" {

int LpValidateOpCode(const char *code, int show)
{
    // The operation code is its transit code (one character) then its use code.
    const std::string c = code ? code : "";
    char key[FILE_KEY_LEN + 1];
    // The length test matters for an empty code, where substr(1, 2) would throw. "512" splits into
    // "5" and "12".
    CeopcodRecKey1(key, c.substr(0, 1).c_str(), c.size() > 1 ? c.substr(1, 2).c_str() : "");
    return key_on_file<CeopcodRec>(TABLE_CEOPCOD, 1, key, show, "invalid_op_code");
}

int LpValidateUseCode(const char *code, int show)
{
    char key[FILE_KEY_LEN + 1];
    CeopcodRecKey2(key, code ? code : "");
    return key_on_file<CeopcodRec>(TABLE_CEOPCOD, 2, key, show, "invalid_use_code");
}

int LpValidateTaxOp(const char *code, int show)
{
    return code_on_file<CetaxopRec>(TABLE_CETAXOP, CetaxopRecKey1, code, show, "invalid_tax_op_code");
}

int LpValidateState(const char *code, int show)
{
    return code_on_file<CestateRec>(TABLE_CESTATE, CestateRecKey1, code, show, "invalid_state_code");
}

// Without directed, local gives 1, import 3 and other 2, and incoming is not looked at. With it,
// local, other and export give 1, 2 and 3 for an incoming document and 5, 6 and 7 for an outgoing
// one.
char LpExpectedTransitCode(const char *state, int directed, int incoming)
{
    const char *place = place_of(state, directed);
    if (!directed) return place && std::strcmp(place, "local") == 0 ? '1' : place ? '3' : '2';
    if (!place) return incoming ? '2' : '6';
    if (std::strcmp(place, "local") == 0) return incoming ? '1' : '5';
    return incoming ? '3' : '7';
}

int LpCheckTransitCode(const char *transit_code, const char *state, int directed, int incoming)
{
    const char expected = LpExpectedTransitCode(state, directed, incoming);
    if (transit_code && transit_code[0] == expected) return -1;
    const char *place = place_of(state, directed);
    const std::string place_text = place ? fmsg(place, 0) : "OTHER";
    const char digit[2] = {expected, '\0'};
    fpopmsg("invalid_transit_code", place_text.c_str(), digit);
    return 0;
}

void LpDefaultTransitCode(OpheadlRec *fiscal_header, int incoming)
{
    fiscal_header->transit_code[0] = LpExpectedTransitCode(fiscal_header->del_state, 1, incoming);
    fiscal_header->transit_code[1] = '\0';
}

int LpValidHour(const char *text) { return number_up_to(text, 23) ? -1 : 0; }

int LpValidMinute(const char *text) { return number_up_to(text, 59) ? -1 : 0; }

int LpValidCnpj(const char *text)
{
    int digits[14];
    int count = 0;
    // Other characters are skipped, and 18 places cover 14 digits with four punctuation marks. A
    // fifteenth digit refuses the text.
    for (int i = 0; text && i < 18 && text[i]; ++i) {
        if (!std::isdigit((unsigned char)text[i])) continue;
        if (count == 14) return 0;
        digits[count++] = text[i] - '0';
    }
    if (count != 14) return 0;
    // The second check digit is worked out over 13 digits, the first check digit included.
    return check_digit(digits, 12) == digits[12] && check_digit(digits, 13) == digits[13] ? -1 : 0;
}

} // extern "C"
