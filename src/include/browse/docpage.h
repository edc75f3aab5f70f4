// The fields of a document's pages: texts put by name, amounts at their
// decimals in the width the forms give them.
#ifndef BROWSE_DOCPAGE_H
#define BROWSE_DOCPAGE_H

#include <string>

#include "cwin.h"
#include "fieldtext.h"

namespace docpage {

inline void put(const char *form, const char *field, const std::string &text)
{
    putfield(form, field, text.c_str());
}

inline void put_row(const char *form, const char *field, int row, const std::string &text)
{
    putarray(form, field, row, text.c_str());
}

inline std::string amount(double value, int decimals) { return fieldtext::printed("%20.*f", decimals, value); }

}  // namespace docpage

#endif
