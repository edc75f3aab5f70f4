/* The input fields of a screen declared in order, so that a key knows the
 * field under the cursor and a check can send the cursor to a field. */
#ifndef NOMINAL_SCREENITEMS_H
#define NOMINAL_SCREENITEMS_H

#ifdef __cplusplus
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"

struct NlScreenItems {
    std::vector<std::string> names;

    void clear()
    {
        AccessClear();
        names.clear();
    }
    void declare(const char *field, char *buffer, const char *picture)
    {
        names.push_back(field);
        AccessScreen((int)names.size(), field, 0, buffer, picture);
    }
    // The item number of a field (0 when it is not declared).
    int item_of(const std::string &field) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == field) return (int)i + 1;
        return 0;
    }
    std::string under_cursor() const
    {
        const int item = *Getfieldnum();
        return item >= 1 && item <= (int)names.size() ? names[(size_t)item - 1] : "";
    }
    void move_to(const std::string &field) const
    {
        if (const int item = item_of(field)) *Getfieldnum() = item;
    }
};
#endif
#endif
