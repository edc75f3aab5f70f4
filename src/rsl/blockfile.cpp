// Report sources stored as named texts in a table of 512-byte blocks. A text
// is written in one transaction, so a writer stopped half-way (a kill, a
// full disk) leaves the text it replaced, never a mixture; while a text is
// open its block 0 stays locked, so a second reader or writer is refused.
#include "rslblock.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "korel.h"
#include "rslstages.h"
#include "rslcomp.h"

// Reads and writes a named text byte by byte, the text being kept as numbered rows of one table.
// block_open hands out a BlockFile, block_getc and block_putc move bytes through its one-block
// buffer, and load and store exchange that buffer with the table when it runs empty or full. For a
// writer, block_close stores the last block and ends the transaction begun in block_open, so an
// opened BlockFile has to be closed. BF_END marks the end of reading as well as a failed store.
// inc_openblock takes a whole report through this path, while block_remove works on the rows
// directly.
struct BlockFile {
    std::string table;
    std::string name;
    BlockRecord *record = nullptr;
    int position = 0;            // next byte of the buffer's data
    int filled = 0;              // writing: bytes collected; reading: bytes the block holds
    int number = 0;              // the block in the buffer
    int handle = -1;
    int flags = 0;
    bool loaded = false;         // reading: a block is in the buffer
    bool in_transaction = false;
};

namespace {

// The scrambling is the same for every installation: a fixed offset plus one
// digit of a fixed three-digit key, the digits in turn.
constexpr unsigned char kScrambleOffset = 11;
// Texts already stored scrambled can be read back only with the same offset and digits.
constexpr char kScrambleKey[] = "739";

thread_local int t_failure = 0;   // the status that made the last block_open fail

// The master database keeps its block table under the dictionary name.
const char *dict_name() { return ismasterdb() ? "rw_block" : nullptr; }

// A failed open leads to one attempt to create the table and a second open, for readers as well as
// writers.
int open_table(const char *table, int mode)
{
    int h = dbi_genopen(table, dict_name(), mode, 0, 1);
    if (h >= 0) return h;
    if (dbi_gencreate(table, dict_name(), 0, BLOCK_RECLEN, 0, 0, 0, BLOCK_KEY_LEN, 0, 0) < 0) return -1;
    h = dbi_genopen(table, dict_name(), mode, 0, 1);
    return h >= 0 ? h : -1;
}

void fill_record(BlockRecord *r, const char *name, int number)
{
    // block_key writes BLOCK_KEY_LEN + 1 bytes, so the key is built aside and then split into the
    // two fields.
    char key[BLOCK_KEY_LEN + 1];
    block_key(key, name, number);
    std::memcpy(r->name, key, BLOCK_NAME_LEN);
    std::memcpy(r->number, key + BLOCK_NAME_LEN, BLOCK_NUMBER_LEN);
    r->nul = '\0';
}

// The row lands in f->record and overwrites whatever the buffer held.
int read_block0(BlockFile *f, int lock)
{
    char key[DBI_KEY_SIZE] = "";
    block_key(key, f->name.c_str(), 0);
    return dbi_read(f->handle, DBI_READ_D, key, 1, lock, f->record, BLOCK_RECLEN);
}

// Whether the record read belongs to the text.
bool same_name(const BlockRecord *r, const std::string &name)
{
    char key[BLOCK_KEY_LEN + 1];
    block_key(key, name.c_str(), 0);
    return std::memcmp(r->name, key, BLOCK_NAME_LEN) == 0;
}

// The keys of the text's blocks after block 0, in key order.
std::vector<std::string> later_keys(int handle, const std::string &name)
{
    std::vector<std::string> keys;
    BlockRecord r{};
    char key[DBI_KEY_SIZE] = "";
    block_key(key, name.c_str(), 0);
    int status = dbi_read(handle, DBI_READ_D, key, 1, 0, &r, BLOCK_RECLEN);
    while (status >= 0) {
        status = dbi_read(handle, DBI_READ_N, key, 1, 0, &r, BLOCK_RECLEN);
        // Rows are walked in key order, so the first row of another name ends the list.
        if (status < 0 || !same_name(&r, name)) break;
        keys.emplace_back(key, BLOCK_KEY_LEN);
    }
    return keys;
}

// Stops at the first failure with earlier rows already erased; both callers then abort their
// transaction.
bool erase_keys(int handle, const std::vector<std::string> &keys)
{
    BlockRecord r{};
    for (const std::string &k : keys) {
        char key[DBI_KEY_SIZE] = "";
        std::memcpy(key, k.data(), k.size());
        if (dbi_read(handle, DBI_READ_D, key, 1, 1, &r, BLOCK_RECLEN) < 0) return false;
        // dbi_erase takes no key: it acts on the row just read under lock.
        if (dbi_erase(handle, 0) < 0) return false;
    }
    return true;
}

// Frees f, which must not be used afterwards. It also takes half-opened files: a handle of -1 and
// a transaction not begun are passed over.
void release(BlockFile *f, bool keep)
{
    if (f->handle >= 0) {
        dbi_unlock(f->handle, 0);
        dbi_close(f->handle, 0);
    }
    if (f->in_transaction) {
        if (keep) dbi_commitx();
        else dbi_abortx();
    }
    std::free(f->record);
    delete f;
}

// The first call reads block 0 by key, which places the handle for the steps to the next key. Once
// BF_END is set, further calls fail without reading.
bool load(BlockFile *f)
{
    if (f->flags & BF_END) return false;
    char key[DBI_KEY_SIZE] = "";
    const int status = f->loaded ? dbi_read(f->handle, DBI_READ_N, key, 1, 0, f->record, BLOCK_RECLEN)
                                 : read_block0(f, 1);
    if (status < 0 || !same_name(f->record, f->name)) {
        f->flags |= BF_END;
        return false;
    }
    if (f->loaded) f->number++;
    f->loaded = true;
    if (f->flags & BF_SCRAMBLED)
        for (int i = 0; i < BLOCK_DATA_LEN; i++) f->record->data[i] = block_unscramble(f->record->data[i], i);
    // Trailing zeros count as padding. Trimming has to follow unscrambling, because store
    // scrambles the padding too.
    int n = BLOCK_DATA_LEN;
    while (n > 0 && f->record->data[n - 1] == 0) n--;
    f->position = 0;
    f->filled = n;
    // A block without data ends the text; block_close writes one when the text is empty or exactly
    // fills its blocks.
    if (n == 0) {
        f->flags |= BF_END;
        return false;
    }
    return true;
}

bool store(BlockFile *f)
{
    // The copy is needed because read_block0 below reads the old row into f->record.
    BlockRecord out = *f->record;
    std::memset(out.data + f->filled, 0, (size_t)(BLOCK_DATA_LEN - f->filled));
    fill_record(&out, f->name.c_str(), f->number);
    if (f->flags & BF_SCRAMBLED)
        for (int i = 0; i < BLOCK_DATA_LEN; i++) out.data[i] = block_scramble(out.data[i], i);
    int status;
    // Block 0 has existed since block_open and is rewritten; the later blocks were erased there,
    // so they go in as new rows.
    if (f->number == 0) {
        status = read_block0(f, 1);
        if (status >= 0) status = dbi_rewrt(f->handle, &out, BLOCK_RECLEN, 1);
    } else {
        status = dbi_write(f->handle, &out, BLOCK_RECLEN, 0);
    }
    if (status < 0) {
        // The buffer may still be full here; the flag stops block_putc from writing past its end
        // and makes block_close abort.
        f->flags |= BF_END;
        return false;
    }
    f->number++;
    f->filled = 0;
    return true;
}

} // namespace

// The digit follows the position within the block: byte 65 becomes 83 at index 0, 79 at 1 and 85
// at 2. Sums wrap at 256, so 250 at index 0 becomes 12, and block_unscramble wraps back.
unsigned char block_scramble(unsigned char byte, int i)
{
    return (unsigned char)(byte + kScrambleOffset + (kScrambleKey[i % 3] - '0'));
}

unsigned char block_unscramble(unsigned char byte, int i)
{
    return (unsigned char)(byte - kScrambleOffset - (kScrambleKey[i % 3] - '0'));
}

// key needs room for BLOCK_KEY_LEN + 1 bytes. A null name is taken as empty, and a negative number
// gives a blank number field.
void block_key(char *key, const char *name, int number)
{
    strpad(key, name ? name : "", BLOCK_NAME_LEN);
    std::string digits = number < 0 ? std::string() : std::to_string(number);
    if (digits.size() > BLOCK_NUMBER_LEN) digits = digits.substr(digits.size() - BLOCK_NUMBER_LEN);
    // Numbers are aligned right behind blanks, so block 2 sorts before block 10 and a walk in key
    // order meets the blocks in sequence.
    std::string field(BLOCK_NUMBER_LEN - digits.size(), ' ');
    field += digits;
    std::memcpy(key + BLOCK_NAME_LEN, field.data(), BLOCK_NUMBER_LEN);
    key[BLOCK_KEY_LEN] = '\0';
}

BlockFile *block_open(const char *table, const char *name, int reading, int scrambled)
{
    if (!table || !name) return nullptr;
    BlockFile *f = new BlockFile();
    f->table = table;
    f->name = name;
    f->flags = (scrambled ? BF_SCRAMBLED : 0) | (reading ? BF_READING : 0);
    f->record = static_cast<BlockRecord *>(std::calloc(1, sizeof(BlockRecord)));
    f->handle = open_table(table, reading ? DBI_MODE_ENQUIRY : DBI_MODE_UPDATE);
    t_failure = f->handle < 0 ? *Geterrcode() : 0;
    if (f->handle < 0 || !f->record) {
        release(f, false);
        return nullptr;
    }
    if (!reading) {
        if ((t_failure = dbi_beginx()) < 0) {
            release(f, false);
            return nullptr;
        }
        // Set only after dbi_beginx succeeds, so release never aborts a transaction that was not
        // begun here.
        f->in_transaction = true;
    }
    int status = read_block0(f, 1);
    t_failure = status;
    // A missing block 0 refuses a reader, but for a writer it just means a new text.
    if (status == LOCKED || (status < 0 && status != MISSING) || (reading && status == MISSING)) {
        release(f, false);
        return nullptr;
    }
    if (reading) return f;
    fill_record(f->record, name, 0);
    std::memset(f->record->data, 0, BLOCK_DATA_LEN);
    if (status == MISSING) {
        // The new row is read back with a lock, so a new text is held like an existing one.
        if ((t_failure = dbi_write(f->handle, f->record, BLOCK_RECLEN, 1)) < 0 || (t_failure = read_block0(f, 1)) < 0) {
            release(f, false);
            return nullptr;
        }
    } else {
        // The old text is emptied inside the transaction, so an abort brings it back.
        BlockRecord empty = *f->record;
        if ((t_failure = dbi_rewrt(f->handle, &empty, BLOCK_RECLEN, 1)) < 0 ||
            !erase_keys(f->handle, later_keys(f->handle, f->name))) {
            // The rewrite succeeded and erasing failed, so the status is fetched here, with ERROR
            // standing in if none is negative.
            if (t_failure >= 0) t_failure = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
            release(f, false);
            return nullptr;
        }
    }
    f->number = 0;
    f->filled = 0;
    t_failure = 0;
    return f;
}

// Meaningful right after block_open has failed; a null table or name leaves the earlier value in
// place.
int block_failure(void) { return t_failure; }

// Returns -1 at the end of the text, on a failed read and for a file opened for writing.
int block_getc(BlockFile *f)
{
    if (!f || !(f->flags & BF_READING)) return -1;
    if (!f->loaded || f->position >= f->filled)
        if (!load(f)) return -1;
    return f->record->data[f->position++];
}

size_t block_read(void *buffer, size_t size, size_t count, BlockFile *f)
{
    if (!f || !buffer || size == 0) return 0;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    size_t got = 0;
    const size_t want = size * count;
    while (got < want) {
        const int c = block_getc(f);
        if (c < 0) break;
        out[got++] = (unsigned char)c;
    }
    // Only whole items count: with size 4 and 10 bytes left, all 10 are copied and the result is
    // 2.
    return got / size;
}

int block_putc(int byte, BlockFile *f)
{
    if (!f || (f->flags & (BF_READING | BF_END))) return -1;
    f->record->data[f->filled++] = (unsigned char)byte;
    // A full block is stored at once, so filled stays below BLOCK_DATA_LEN between successful
    // calls.
    if (f->filled == BLOCK_DATA_LEN && !store(f)) return -1;
    return 0;
}

// Returns count or 0, never a partial count, though bytes before the failure have already been
// taken.
size_t block_write(const void *buffer, size_t size, size_t count, BlockFile *f)
{
    if (!f || !buffer) return 0;
    const unsigned char *in = static_cast<const unsigned char *>(buffer);
    for (size_t i = 0; i < size * count; i++)
        if (block_putc(in[i], f) < 0) return 0;
    return count;
}

int block_close(BlockFile *f)
{
    if (!f) return -1;
    bool ok = true;
    // The last block is stored even when it holds no bytes. After a failed store nothing more is
    // written and the transaction is aborted.
    if (!(f->flags & BF_READING)) ok = !(f->flags & BF_END) && store(f);
    release(f, ok);
    return ok ? 0 : -1;
}

// Returns the status of dbi_read when block 0 cannot be read, and -1 for the other failures.
int block_remove(const char *table, const char *name)
{
    const int h = dbi_genopen(table, dict_name(), DBI_MODE_UPDATE, 0, 1);
    if (h < 0) return -1;
    BlockRecord r{};
    char key[DBI_KEY_SIZE] = "";
    block_key(key, name, 0);
    int status = dbi_read(h, DBI_READ_D, key, 1, 1, &r, BLOCK_RECLEN);
    if (status < 0) {
        dbi_close(h, 0);
        return status;
    }
    std::vector<std::string> keys = later_keys(h, name);
    // later_keys leaves out block 0, so its key is added here.
    keys.insert(keys.begin(), std::string(key, BLOCK_KEY_LEN));
    bool ok = dbi_beginx() >= 0;
    ok = ok && erase_keys(h, keys);
    const int end = ok ? dbi_commitx() : dbi_abortx();
    dbi_unlock(h, 0);
    dbi_close(h, 0);
    return ok && end >= 0 ? 0 : -1;
}

// The report source of a block table: the whole text is read while block 0
// is held, then compiled from memory.
void inc_openblock(const char *table, const char *report, int scrambled)
{
    BlockFile *f = block_open(table, report, 1, scrambled);
    if (!f) {
        const int why = block_failure();
        rsl_fatal(1, "cannot open report block file \"%s-%s\" (%s)", table, report,
                  why == MISSING ? "no such report" : why == LOCKED ? "in use by another process" : ErrcodeName(why));
    }
    std::string text;
    for (int c; (c = block_getc(f)) >= 0;) text.push_back((char)c);
    // Block 0 is released before compiling starts.
    block_close(f);
    // text ends with this function, so the compiler is given a separate copy, closing null
    // included.
    char *kept = static_cast<char *>(mem_alloc(text.size() + 1, "block source"));
    std::memcpy(kept, text.c_str(), text.size() + 1);
    inc_openstring(kept, str_intern(report));
}
