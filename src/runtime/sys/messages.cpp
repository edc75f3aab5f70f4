// Application context and message texts.
//
// Message files are plain text, one message a line: "id<TAB>text", where the
// text may hold printf conversions and the escapes \n, \t and \\. Lines
// beginning with '#' and blank lines are skipped. The files of the current
// context (messages/<module>/<context>.msg) are searched first, then every
// *.msg file directly under messages/ (common.msg, captions.msg, ...).
#include "korel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

using MessageTable = std::unordered_map<std::string, std::string>;

// fmsg hands out its result slots in rotation, so a returned text stays intact through the next 15
// calls and is overwritten by the 16th.
constexpr int kRingSize = 16;
constexpr int kTextSize = 2048;
constexpr int kModuleSize = 16;
// A saved context is one block of APPCTX_SIZE bytes: 16 for the module, the rest for the context
// name, terminators included. saveapp and restapp must agree on this split.
constexpr int kContextSize = APPCTX_SIZE - kModuleSize;

std::string unescape(const std::string &raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            char c = raw[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// A "%n" conversion would make a message text write through an argument:
// texts are data, so such a conversion is shown literally instead.
std::string defuse_write_conversions(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // j runs over flags, width, precision and length modifiers to the conversion letter. For
        // "%-5ln" it stops at 'n': "%%" is written, i stays on the '%', and the loop copies "-5ln"
        // as plain text, so printf shows "%-5ln".
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0123456789.*hlLqjzt", text[j])) j++;
        if (j < text.size() && text[j] == 'n') {
            out += "%%";
            continue;
        }
        // The whole conversion is copied in one step, letter included. That matters for "%%n": the
        // second '%' is consumed here and cannot be mistaken for the start of a "%n".
        out.append(text, i, j - i + (j < text.size() ? 1 : 0));
        i = j < text.size() ? j : text.size();
    }
    return out;
}

MessageTable load_file(const fs::path &path)
{
    MessageTable table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t split = line.find('\t');
        if (split == std::string::npos) split = line.find(' ');
        // A line with no separator, or one that starts with it, has no usable id and is skipped
        // without a message.
        if (split == std::string::npos || split == 0) continue;
        std::string id = line.substr(0, split);
        size_t text_from = line.find_first_not_of('\t', split);
        std::string text = text_from == std::string::npos ? "" : line.substr(text_from);
        // Unescaping comes first because it can create a conversion: "%\ln" becomes "%ln", which
        // only a later check catches. emplace keeps the first text when an id occurs twice in a
        // file.
        table.emplace(id, defuse_write_conversions(unescape(text)));
    }
    return table;
}

// Loaded files by path; read once per run.
const MessageTable &file_table(const std::string &path)
{
    static std::map<std::string, MessageTable> cache;
    auto it = cache.find(path);
    if (it == cache.end()) {
        std::error_code ec;
        MessageTable table;
        if (fs::is_regular_file(path, ec)) table = load_file(path);
        // A missing file is cached too, as an empty table, so it is not looked for again and one
        // created during the run goes unnoticed.
        it = cache.emplace(path, std::move(table)).first;
    }
    return it->second;
}

std::vector<std::string> common_files(const std::string &home)
{
    std::vector<std::string> files;
    std::error_code ec;
    fs::path dir = fs::path(home) / "messages";
    if (home.empty() || !fs::is_directory(dir, ec)) return files;
    for (const auto &entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".msg")
            files.push_back(entry.path().string());
    // common.msg first, the rest in name order: the first file holding an id wins.
    std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
        bool ca = fs::path(a).filename() == "common.msg", cb = fs::path(b).filename() == "common.msg";
        return ca != cb ? ca : a < b;
    });
    return files;
}

// Returns the text for id in the first file that has it, or null without a home, an id or a hit.
// The pointer leads into the cached tables, which are never erased, so it stays valid.
const std::string *find_text(const char *id)
{
    std::string home = rt_home();
    if (home.empty() || !id) return nullptr;
    std::vector<std::string> files;
    if (*Get_module() && *Getc_appid())
        files.push_back(home + "/messages/" + Get_module() + "/" + Getc_appid() + ".msg");
    static std::map<std::string, std::vector<std::string>> commons;
    auto it = commons.find(home);
    // The directory is listed once for each home; only the context file's name is worked out anew
    // on every call, since setapp can change it.
    if (it == commons.end()) it = commons.emplace(home, common_files(home)).first;
    files.insert(files.end(), it->second.begin(), it->second.end());
    for (const auto &f : files) {
        const MessageTable &t = file_table(f);
        auto hit = t.find(id);
        if (hit != t.end()) return &hit->second;
    }
    return nullptr;
}

void copy_field(char *dest, const char *src, size_t size)
{
    std::snprintf(dest, size, "%s", src ? src : "");
}

}  // namespace

extern "C" {

void setapp(const char *module, const char *context, int flags)
{
    // Names too long for their field are cut to fit, and null becomes an empty name, with which
    // find_text searches the common files only.
    copy_field(Get_module(), module, kModuleSize);
    copy_field(Getc_appid(), context, kContextSize);
}

void saveapp(char *buffer)
{
    if (!buffer) return;
    std::memset(buffer, 0, APPCTX_SIZE);
    copy_field(buffer, Get_module(), kModuleSize);
    copy_field(buffer + kModuleSize, Getc_appid(), kContextSize);
}

void restapp(const char *buffer)
{
    if (!buffer) return;
    // The block is copied to local arrays and terminated there, so a buffer without terminators
    // cannot make setapp read past a field.
    char module[kModuleSize], context[kContextSize];
    std::memcpy(module, buffer, kModuleSize);
    std::memcpy(context, buffer + kModuleSize, kContextSize);
    module[kModuleSize - 1] = context[kContextSize - 1] = '\0';
    setapp(module, context, 0);
}

int rt_has_message(const char *id) { return find_text(id) != nullptr; }

// The arguments must match the conversions of the text found in the message file, which the
// compiler cannot check. Results longer than 2047 characters are cut.
char *fmsg(const char *id, ...)
{
    static char ring[kRingSize][kTextSize];
    static int next = 0;
    char *out = ring[next];
    next = (next + 1) % kRingSize;

    const std::string *text = find_text(id);
    if (!text) {
        // An unknown id yields the id itself behind two percent signs, "%%E12" for "E12", and the
        // arguments are not used.
        std::snprintf(out, kTextSize, "%%%%%s", id ? id : "");
        return out;
    }
    va_list ap;
    va_start(ap, id);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(out, kTextSize, text->c_str(), ap);
#pragma GCC diagnostic pop
    va_end(ap);
    return out;
}

}  // extern "C"
