/* Lists of texts and key numbers handed to the runtime's list calls. Their
 * C++ forms end the list themselves, so a caller names the items only and
 * cannot leave the end out; an item of another type does not compile. */
#ifndef TEXTLIST_H
#define TEXTLIST_H
#ifdef __cplusplus
#include <type_traits>

namespace textlist {
template <class... T>
inline constexpr bool texts = (std::is_convertible_v<T, const char *> && ...);
template <class... T>
inline constexpr bool keys = ((std::is_integral_v<T> || std::is_enum_v<T>) && ...);
} // namespace textlist

#endif
#endif
