// A repeated field of a record is kept as numbered fields side by side
// (value_0, value_1, ...): the i-th is reached by the first one's name. The
// records are packed, so an amount may lie at any address: numbers are read
// and written by copy, never through a double reference.
#ifndef CORE_NUMBERED_H
#define CORE_NUMBERED_H

#include <cstddef>
#include <cstring>

namespace numbered {

template <class Rec, size_t N>
const char *text(const Rec &rec, char (Rec::*first)[N], int i)
{
    return rec.*first + static_cast<size_t>(i) * N;
}

template <class Rec, size_t N>
char *text(Rec &rec, char (Rec::*first)[N], int i)
{
    return rec.*first + static_cast<size_t>(i) * N;
}

template <class Rec>
double number(const Rec &rec, double Rec::*first, int i)
{
    double value;
    std::memcpy(&value, reinterpret_cast<const char *>(&(rec.*first)) + static_cast<size_t>(i) * sizeof value,
                sizeof value);
    return value;
}

template <class Rec>
void set_number(Rec &rec, double Rec::*first, int i, double value)
{
    std::memcpy(reinterpret_cast<char *>(&(rec.*first)) + static_cast<size_t>(i) * sizeof value, &value,
                sizeof value);
}

}  // namespace numbered

#endif
