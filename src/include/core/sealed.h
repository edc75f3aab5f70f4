// Values stored protected: sealed under the installation's key, which the file
// named by ORDFEED_SECRET_KEY_FILE holds, never a key of the program's own.
#ifndef GEN_SEALED_H
#define GEN_SEALED_H

#include <cstddef>
#include <string>

// The environment variable that names the key file (64 hexadecimal digits).
#define SEALED_KEY_SETTING "ORDFEED_SECRET_KEY_FILE"

// Seals clear (at most clear_max bytes, no terminator needed) into a
// terminated text of at most sealed_size - 1 characters. False, with the
// cause in *error, when the key cannot be had or the text does not fit.
bool SealText(const char *clear, size_t clear_max, char *sealed, size_t sealed_size, std::string *error);

// Opens a sealed text back into clear (clear_size bytes, terminated). False,
// with the cause in *error, when the key cannot be had or the text was not
// sealed under it.
bool OpenSealedText(const char *sealed, size_t sealed_max, char *clear, size_t clear_size, std::string *error);

// The sealed form of a clear value of n bytes, terminator included.
constexpr size_t SealedTextSize(size_t n) { return (12 + n + 16 + 2) / 3 * 4 + 1; }

#endif
