// An amount in words for a letter, every word from the message file.
#include <cstdio>
#include <cstring>
#include <string>

#include "amountwords.h"
#include "fieldtext.h"
#include "korel.h"
#include "scopes.h"

namespace {

// Turns an amount into words by filling a table of number words from the message file and reading
// the amount as a fixed twelve-character picture, three digits at a time. LetterAmountInWords
// checks the range, has load_words fill the table, then sends the groups through GroupWords, with
// scaled adding the thousand or million word. The table lives on the stack, so no words are kept
// between calls. Cents stay as digits and the currency comes last.
typedef char WordTable[AMOUNT_WORD_SLOTS][AMOUNT_WORD_SIZE];

constexpr size_t kWordChars = 18, kCurrencyChars = 10;

// A null message gives an empty string; the limit counts characters, which fitting_bytes turns
// into the byte length to keep.
std::string message(const char *id, size_t chars)
{
    const char *text = fmsg(id, 0);
    std::string s(text ? text : "");
    return s.substr(0, fieldtext::fitting_bytes(s.c_str(), chars));
}

void put(char *slot, const std::string &text) { fieldtext::copy(slot, AMOUNT_WORD_SIZE, text.c_str(), kWordChars); }

// Slots 1-9 hold the digits, 11-19 the teens, 21-29 the words for 21 to 29, 31-39 the tens and
// 41-49 the hundreds, so 300 is in slot 43. GroupWords relies on these offsets.
void load_words(WordTable table)
{
    std::memset(table, 0, sizeof(WordTable));
    char id[16];
    for (int n = 0; n <= 9; ++n) {
        std::snprintf(id, sizeof id, "word_%d", n);
        put(table[n], message(id, kWordChars));
    }
    for (int n = 1; n <= 9; ++n) {
        std::snprintf(id, sizeof id, "word_%d", 10 + n);
        put(table[10 + n], message(id, kWordChars));
        std::snprintf(id, sizeof id, "word_%d", 20 + n);
        put(table[20 + n], message(id, kWordChars));
        std::snprintf(id, sizeof id, "word_%d", 10 * n);
        put(table[30 + n], message(id, kWordChars));
        std::snprintf(id, sizeof id, "word_%d", 100 * n);
        put(table[40 + n], message(id, kWordChars));
    }
}

std::string group_text(const char *digits, WordTable table)
{
    char words[3][AMOUNT_WORD_SIZE];
    GroupWords(digits, table, words);
    return std::string(words[0]) + words[1] + words[2];
}

// A group of three digits with its scale word: the single word alone for
// "001", else the group's words before it; nothing for "000".
std::string scaled(const char *digits, WordTable table, const char *one_id, const char *many_id)
{
    if (std::strncmp(digits, "000", 3) == 0) return "";
    if (std::strncmp(digits, "001", 3) == 0) return message(one_id, kWordChars) + " ";
    return group_text(digits, table) + message(many_id, kWordChars) + " ";
}

} // namespace

extern "C" {

void GroupWords(const char *digits, char table[AMOUNT_WORD_SLOTS][AMOUNT_WORD_SIZE],
                char words[3][AMOUNT_WORD_SIZE])
{
    const char h = digits[0], t = digits[1], u = digits[2];
    for (int i = 0; i < 3; ++i) words[i][0] = '\0';
    char *hundreds = words[0], *tens = words[1], *units = words[2];
    // Set first and cleared below when one word covers both digits: "215" puts slot 5 here, then
    // slot 15 in tens, and empties units.
    if (u != '0') fieldtext::copy(units, AMOUNT_WORD_SIZE, table[u - '0']);
    if (t == '1' && u == '0') {
        fieldtext::copy(tens, AMOUNT_WORD_SIZE, table[31]);
    } else if (t == '1') {
        fieldtext::copy(tens, AMOUNT_WORD_SIZE, table[10 + (u - '0')]);
        units[0] = '\0';
    } else if (t == '2' && u != '0') {
        fieldtext::copy(tens, AMOUNT_WORD_SIZE, table[20 + (u - '0')]);
        units[0] = '\0';
    } else if (t != '0') {
        fieldtext::copy(tens, AMOUNT_WORD_SIZE, table[30 + (t - '0')]);
    }
    if (h != '0') fieldtext::copy(hundreds, AMOUNT_WORD_SIZE, table[40 + (h - '0')]);
    // An empty word becomes a single space too; group_text joins the three without separators.
    for (int i = 0; i < 3; ++i) {
        const size_t n = std::strlen(words[i]);
        if (n + 1 < AMOUNT_WORD_SIZE) {
            words[i][n] = ' ';
            words[i][n + 1] = '\0';
        }
    }
}

// Answers -1 with out filled, or 0 with out empty; out needs AMOUNT_WORDS_MAX + 1 bytes.
int LetterAmountInWords(double amount, char *out)
{
    out[0] = '\0';
    // Twelve characters hold 999,999,999.99; a negative amount or a larger
    // one would print other words than its value.
    if (!(amount >= 0.0) || amount >= 999999999.995) return 0;
    const AppContextScope words("cm", "letter_words");
    WordTable table;
    load_words(table);
    const std::string currency = message("currency", kCurrencyChars);
    char picture[32];
    // 1234.5 ends up as "000001234.50": millions at 0, thousands at 3, hundreds at 6, cents at 10.
    // Blanks must become zeros because GroupWords subtracts '0' from each character unchecked.
    std::snprintf(picture, sizeof picture, "%12.2f", amount);
    for (char *p = picture; *p == ' '; ++p) *p = '0';
    const std::string cents = std::strncmp(picture + 10, "00", 2) == 0 ? "" : std::string(picture + 10, 2);
    const std::string hundreds = std::strncmp(picture + 6, "000", 3) == 0 ? "" : group_text(picture + 6, table);
    const std::string thousands = scaled(picture + 3, table, "word_thousand", "word_thousand");
    const std::string millions = scaled(picture, table, "word_1million", "word_million");
    const std::string all = millions + thousands + hundreds + cents + currency;
    fieldtext::copy(out, AMOUNT_WORDS_MAX + 1, all.c_str(), AMOUNT_WORDS_MAX);
    return -1;
}

} // extern "C"
