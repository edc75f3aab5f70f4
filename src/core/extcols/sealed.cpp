// Protected values: AES-256-GCM with a random nonce per write, kept as base64
// of nonce, cipher text and tag, so a row shows no clear value and any change
// to it is found when it is opened.
#include "sealed.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "xstructs.h"

namespace {

// Seals a short text under a key read from a file, opens it again, and on that basis moves the
// sender password between its clear and its sealed form. The transfer calls SealText on the way to
// the row and OpenSealedText on the way back. Both load the key anew on each call and share one
// raw layout: 12 nonce bytes, the cipher text, 16 tag bytes. They report failure by a bool and an
// error text, which the transfer turns into the end of the run.
constexpr int kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

// Wipes the key when it goes out of scope, on every path.
struct Key {
    unsigned char bytes[kKeyBytes] = {};
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Takes digits of either letter case; -1 marks any other character, and load_key refuses the whole
// key on it.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool load_key(Key *key, std::string *error)
{
    const char *path = std::getenv(SEALED_KEY_SETTING);
    if (!path || !*path) {
        *error = SEALED_KEY_SETTING " is not set: it names the file holding the key of protected values";
        return false;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string(path) + ": cannot read the protection key: " + std::strerror(errno);
        return false;
    }
    // The key is as secret as every value it seals: a file others can read
    // or replace is refused, the key in it unused.
    struct stat st;
    // Tested on the open descriptor, so the file examined is the one read below even if the path
    // is replaced meanwhile. Mode 0640 passes; 0644 is refused for its read bit for others.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IROTH | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        *error = std::string(path) + ": the protection key file is open to other users (mode " + mode +
                 "); only its owner (and group) may read it";
        close(fd);
        return false;
    }
    // The eight bytes beyond the 64 digits leave room for a line end, and make a longer line fail
    // the length test instead of being cut to a valid length.
    char buf[2 * kKeyBytes + 8];
    const ssize_t got = read(fd, buf, sizeof buf);
    close(fd);
    std::string text(buf, got > 0 ? size_t(got) : 0);
    OPENSSL_cleanse(buf, sizeof buf);
    const size_t eol = text.find('\n');
    if (eol != std::string::npos) text.resize(eol);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    bool ok = text.size() == 2 * kKeyBytes;
    for (int i = 0; ok && i < kKeyBytes; ++i) {
        int high = hex_value(text[2 * i]), low = hex_value(text[2 * i + 1]);
        ok = high >= 0 && low >= 0;
        // The first digit is the high half: "a7" gives 10 * 16 + 7 = 167.
        key->bytes[i] = (unsigned char)(high * 16 + low);
    }
    OPENSSL_cleanse(text.data(), text.size());
    if (!ok) *error = std::string(path) + ": the protection key must be 64 hexadecimal digits";
    return ok;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

bool SealText(const char *clear, size_t clear_max, char *sealed, size_t sealed_size, std::string *error)
{
    const size_t n = strnlen(clear, clear_max);
    const size_t raw_size = kNonceBytes + n + kTagBytes;
    // Base64 makes 4 characters of each started group of 3 bytes, and the NUL adds one: 12
    // characters of text give 40 raw bytes, which need (40 + 2) / 3 * 4 + 1 = 57.
    if (sealed_size < (raw_size + 2) / 3 * 4 + 1) {
        *error = "the sealed value does not fit its field";
        return false;
    }
    Key key;
    if (!load_key(&key, error)) return false;
    unsigned char raw[kNonceBytes + 256 + kTagBytes];
    if (n > 256) {
        *error = "the value is too long to seal";
        return false;
    }
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int out = 0, tail = 0;
    // The nonce must be new for each value, since GCM loses its protection when one repeats under
    // the same key. The cipher text is as long as the clear text, so the tag goes to offset 12 +
    // n; it can be fetched only after the final step.
    bool ok = ctx && RAND_bytes(raw, kNonceBytes) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, raw) == 1 &&
              EVP_EncryptUpdate(ctx.get(), raw + kNonceBytes, &out, (const unsigned char *)clear, (int)n) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), raw + kNonceBytes + out, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, raw + kNonceBytes + n) == 1;
    if (!ok) {
        *error = "the value could not be sealed";
        return false;
    }
    EVP_EncodeBlock((unsigned char *)sealed, raw, (int)raw_size);
    return true;
}

bool OpenSealedText(const char *sealed, size_t sealed_max, char *clear, size_t clear_size, std::string *error)
{
    const size_t length = strnlen(sealed, sealed_max);
    unsigned char raw[(512 / 4) * 3];
    if (length % 4 != 0 || length > 512) {
        *error = "the stored value is not a sealed value";
        return false;
    }
    int raw_size = EVP_DecodeBlock(raw, (const unsigned char *)sealed, (int)length);
    // EVP_DecodeBlock counts the padding as data: 56 characters ending in "==" decode to 42 bytes,
    // less 2 is 40, which leaves n = 12.
    for (size_t i = length; i > 0 && sealed[i - 1] == '='; --i) --raw_size;   // padding
    const int n = raw_size - kNonceBytes - kTagBytes;
    // A text of exactly clear_size is refused too, because the NUL needs a byte. An empty input
    // gives n = -28 and stops here, before the key is loaded.
    if (raw_size < 0 || n < 0 || (size_t)n >= clear_size) {
        *error = "the stored value is not a sealed value";
        return false;
    }
    Key key;
    if (!load_key(&key, error)) return false;
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int out = 0, tail = 0;
    unsigned char *tag = raw + kNonceBytes + n;
    // The update step writes clear text before anything is verified; the final step compares the
    // tag, which must be set by then. That is why a failure wipes the whole output.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes, raw) == 1 &&
              EVP_DecryptUpdate(ctx.get(), (unsigned char *)clear, &out, raw + kNonceBytes, n) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), (unsigned char *)clear + out, &tail) == 1;
    if (!ok) {
        OPENSSL_cleanse(clear, clear_size);
        *error = "the stored value was not sealed under this key, or was changed";
        return false;
    }
    clear[n] = '\0';
    return true;
}

namespace {

// The sender password: in the submission settings' x struct, clear; in the
// extension row, sealed.
constexpr int kPasswordWidth = sizeof(PyglobalX::pgpasswd);
constexpr int kSealedWidth = sizeof(Pyglobx4Rec::pgpasswd_sealed);
// Holds the two field widths together at compile time: the longest password must still fit once
// sealed.
static_assert(SealedTextSize(kPasswordWidth - 1) <= (size_t)kSealedWidth);

[[noreturn]] void refuse(const std::string &cause)
{
    aborterr(("pgpasswd: " + cause).c_str());
    std::abort();
}

} // namespace

// 'I' opens the row's value into the record; any other direction seals the record's value into the
// row.
extern "C" void XferPYGLOBX4(char *row, char *rec, char direction)
{
    char *clear = reinterpret_cast<PyglobalX *>(rec)->pgpasswd;
    char *sealed = reinterpret_cast<Pyglobx4Rec *>(row)->pgpasswd_sealed;
    std::string error;
    if (direction == 'I') {
        std::memset(clear, 0, kPasswordWidth);
        if (strnlen(sealed, kSealedWidth) == 0) return;   // none stored
        if (!OpenSealedText(sealed, kSealedWidth, clear, kPasswordWidth, &error)) refuse(error);
        return;
    }
    // Clearing first means an empty password is stored as an empty field, which the 'I' direction
    // takes as none stored; neither way then needs the key file.
    std::memset(sealed, 0, kSealedWidth);
    const size_t n = strnlen(clear, kPasswordWidth);
    if (n == (size_t)kPasswordWidth) refuse("the value does not fit its 13 characters");
    if (n == 0) return;
    if (!SealText(clear, n, sealed, kSealedWidth, &error)) refuse(error);
}
