// The marker row and the reject file of a posted transfer file.
#include "transfermarks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "scopes.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace transfermarks {

namespace {

constexpr int kMarkerSlot = 4;

}  // namespace

// Builds the key from path, inode, size and modification time, so a file replaced under the same
// name gets another key. A file that cannot be examined gives an empty string.
std::string MarkerKey(const std::string &path, const char *prefix)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return "";
    const std::string identity = path + "/" + std::to_string(st.st_ino) + "/" + std::to_string(st.st_size) + "/" +
                                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    unsigned long hash = 2166136261ul;
    // The mask holds the value to 32 bits where unsigned long is wider, so eight hex digits are
    // enough: prefix ABC and 1A2B give ABC00001A2B.
    for (unsigned char c : identity) hash = ((hash ^ c) * 16777619ul) & 0xFFFFFFFFul;
    char key[16];
    std::snprintf(key, sizeof key, "%.3s%08lX", prefix, hash);
    return key;
}

bool MarkerExists(const std::string &key)
{
    KeepStatus keep;
    SysdirRec row;
    char k[FILE_KEY_LEN + 1];
    SysdirRecKey1(k, key.c_str());
    return FileReadRow(TABLE_SYSDIR, kMarkerSlot, 'D', 1, k, 0, row) != 0;
}

// Opens no transaction of its own, unlike EraseMarker.
bool WriteMarker(const std::string &key, const std::string &file_name, const char *description)
{
    SysdirRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.key_name, key.c_str());
    fieldtext::copy(row.key_value, file_name.c_str());
    fieldtext::copy(row.description, description);
    return FileWriteRow(TABLE_SYSDIR, kMarkerSlot, row) != 0;
}

void EraseMarker(const std::string &key)
{
    KeepStatus keep;
    TransactionScope tx;
    tx.begin();
    SysdirRec row;
    char k[FILE_KEY_LEN + 1];
    SysdirRecKey1(k, key.c_str());
    // The erase names no key and works on the row just read with a lock in the same slot, so the
    // read must come first and succeed.
    const bool erased =
        FileReadRow(TABLE_SYSDIR, kMarkerSlot, 'D', 1, k, 1, row) && FileErase(TABLE_SYSDIR, kMarkerSlot) >= 0;
    tx.end(erased);
}

std::string RejectPartName(const std::string &reject) { return reject + ".part"; }

bool WriteRejectPart(const std::string &part, const std::vector<std::string> &lines)
{
    // Without rejects an old part is removed, or SettleRejects would add its lines.
    if (lines.empty()) {
        std::remove(part.c_str());
        return true;
    }
    std::ofstream out(part, std::ios::trunc);
    for (const std::string &line : lines) out << line << '\n';
    // Flushing first lets a failed write show in the stream's state.
    out.flush();
    return static_cast<bool>(out);
}

bool SettleRejects(const std::string &reject, const char *skip_first, const char *kept_id)
{
    const std::string part = RejectPartName(reject);
    std::ifstream in(part);
    if (!in) return true;
    struct stat old_st{};
    // The size is taken before anything is appended, as the length to cut back to. With no reject
    // file yet, the part becomes it whole, first line included.
    if (stat(reject.c_str(), &old_st) != 0) {
        in.close();
        if (std::rename(part.c_str(), reject.c_str()) == 0) return true;
        printlog(fmsg(kept_id, reject.c_str(), std::strerror(errno), 0));
        return false;
    }
    std::ofstream out(reject, std::ios::app);
    std::string line;
    bool first = true;
    while (out && std::getline(in, line)) {
        // Only the part's first line is compared, so a heading is not repeated in the middle of
        // the file.
        if (first && skip_first && line == skip_first) {
            first = false;
            continue;
        }
        first = false;
        out << line << '\n';
    }
    out.flush();
    // Saved before close and truncate can change errno.
    const int cause = errno;
    const bool stored = out.good() && !in.bad();
    out.close();
    // Closing can fail too, so the stream is tested again.
    if (!stored || out.fail()) {
        // No half-added lines: the part is settled again as a whole.
        if (S_ISREG(old_st.st_mode)) (void)truncate(reject.c_str(), old_st.st_size);
        printlog(fmsg(kept_id, reject.c_str(), std::strerror(cause ? cause : EIO), 0));
        return false;
    }
    in.close();
    // The part goes only after its lines are stored; if it stayed, the next call would append them
    // twice.
    std::remove(part.c_str());
    return true;
}

}  // namespace transfermarks
