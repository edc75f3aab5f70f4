// Rounded products and the texts of sequence numbers.
#include "generic.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "textring.h"

namespace {

using fieldtext::blank;

constexpr int kSequenceMaxWidth = 20;
char sequence_text[400];

void check_sequence_width(int width)
{
    if (width > kSequenceMaxWidth) aborterr("EncodeSequenceNumber length too long");
}

} // namespace

extern "C" {

// ---- numbers ----

double RoundProduct(double rate, double quantity, double *total, int decimals)
{
    double old = *total;
    *total = voskround(quantity * rate, decimals);
    return *total - old;
}

double RoundedDelta(double rate, double increment, double *quantity, int decimals, int table,
                    const char *key)
{
    double before = voskround(*quantity * rate, decimals);
    *quantity += increment;
    double after = voskround(*quantity * rate, decimals);
    if (table != -1) {
        before = RoundToMinimumUnit(before, table, key);
        after = RoundToMinimumUnit(after, table, key);
    }
    return after - before;
}

char *EncodeSequenceNumber(double value, int width)
{
    check_sequence_width(width);
    const int n = std::snprintf(sequence_text, sizeof sequence_text, "%*.0f", width, value);
    // Callers size their keys by the width: a wider number is refused rather
    // than run past the key or shift the parts after it.
    if (width > 0 && n > width) {
        const std::string message = "EncodeSequenceNumber: " + std::string(sequence_text) + " does not fit " +
                                    std::to_string(width) + " characters";
        aborterr(message.c_str());
    }
    return sequence_text;
}

char *MaxSequenceNumber(int width)
{
    // Built as text: beyond 15 digits 10^width - 1 is not exact in a double.
    check_sequence_width(width);
    if (width < 1) return EncodeSequenceNumber(0, width);
    std::memset(sequence_text, '9', static_cast<std::size_t>(width));
    sequence_text[width] = '\0';
    return sequence_text;
}

int SixDigitMax(void) { return 999999; }

} // extern "C"
