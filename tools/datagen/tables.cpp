// The four tables: UTF-8 sources in the repository, written as code page 932 with CR LF.
// Every row is checked against what the game's row readers can take, and any fault
// stops the build with the file and line named.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datagen.h"

namespace {

// 's' a string field with its byte limit in CP932, 'f' a file base name (letters,
// digits, '_' and '-'), 'i' a decimal int.
struct Field {
    char kind;
    // Only 's' and 'f' fields consult this; for 'i' fields it is 0 and never read.
    size_t limit;
};

// The name is both the source file under the content folder and the output file under the data
// folder. rows counts data rows only, so a table with a header must have rows + 1 lines.
struct TableLayout {
    const char* name;
    bool header;
    size_t rows;
    size_t line_limit;  // the reader's buffer less one byte
    std::vector<Field> fields;
};

// For example, map.csv must have 21 lines: a header plus 20 rows of ten columns each.
const TableLayout kTables[] = {
    {"map.csv", true, 20, 1023, {{'s', 31}, {'s', 511}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}}},
    {"monster.csv", true, 33, 1023, {{'s', 31}, {'f', 13}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}}},
    {"item.csv", true, 183, 511, {{'s', 31}, {'s', 255}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}, {'i', 0}}},
    {"proof.csv", false, 27, 1023, {{'s', 63}, {'s', 127}, {'s', 127}}},
};

// Converts the whole string in one iconv call. Malformed UTF-8 or a character with no CP932 form
// makes iconv return -1, so this returns false and leaves out untouched.
bool to_cp932(const std::string& in, std::string* out) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Each character takes one or two CP932 bytes but at least one UTF-8 byte, so twice the input
    // fits. For example, a 3-byte kana gets a 14-byte buffer and yields 2 bytes.
    std::string result(in.size() * 2 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = &result[0];
    size_t dst_left = result.size();
    size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return false;
    // Cuts the buffer to the bytes iconv actually wrote.
    result.resize(result.size() - dst_left);
    *out = result;
    return true;
}

// No quoting is understood: "a,,b" gives three parts, a trailing comma gives an empty last part,
// and an empty line gives one empty part.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : line) {
        if (ch == ',') { parts.push_back(cur); cur.clear(); }
        else cur += ch;
    }
    parts.push_back(cur);
    return parts;
}

// Accepts an optional leading minus and then digits only, so "+5" and " 5" fail. The 10-character
// cap counts the sign: "-123456789" passes but "12345678901" fails.
bool is_int(const std::string& s) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return s.size() <= 10;
}

// Checks and converts one table into `out`; gives the number of faults.
int convert_table(const TableLayout& layout, const std::string& src_path, std::string* result) {
    // Binary mode keeps every CR byte so that line endings are handled below rather than by the
    // stream.
    std::ifstream in(src_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", src_path.c_str());
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);  // the output never carries a byte-order mark

    std::vector<std::string> lines;
    std::string cur;
    // Only one CR directly before each LF is dropped. A last line with no LF is still kept, and
    // blank lines in the middle stay and count as rows.
    for (char ch : text) {
        if (ch == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();  // trailing blank lines

    int errors = 0;
    auto fail = [&](size_t line_no, const std::string& msg) {
        std::fprintf(stderr, "%s:%zu: %s\n", src_path.c_str(), line_no, msg.c_str());
        ++errors;
    };

    size_t first = layout.header ? 1 : 0;
    // The fault is reported at the last line's number, or at 0 for an empty file. Checking goes on
    // so that one run lists every fault.
    if (lines.size() != layout.rows + first) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "expected %zu rows%s, found %zu lines", layout.rows,
                      layout.header ? " after the header" : "", lines.size());
        fail(lines.size(), buf);
    }
    std::string out;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Catches a CR that is not part of a CR LF pair, such as a lone CR or the first CR of CR
        // CR LF.
        if (line.find('\r') != std::string::npos) fail(n + 1, "stray carriage return inside the line");
        std::string encoded;
        if (!to_cp932(line, &encoded)) {
            fail(n + 1, "text cannot be written in code page 932");
            // The line is left out of the output. This is harmless because the nonzero error count
            // keeps anything from being written.
            continue;
        }
        // The limit applies to the CP932 bytes, not counting the CR LF added below.
        if (encoded.size() > layout.line_limit) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "line is %zu bytes, the reader takes %zu", encoded.size(), layout.line_limit);
            fail(n + 1, buf);
        }
        // The header line is converted, length-checked and written, but its columns are not
        // checked.
        if (n >= first) {
            std::vector<std::string> cols = split(encoded);
            if (cols.size() != layout.fields.size()) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "%zu columns, expected %zu (a comma inside a field?)", cols.size(),
                              layout.fields.size());
                fail(n + 1, buf);
            } else {
                for (size_t c = 0; c < cols.size(); ++c) {
                    const Field& f = layout.fields[c];
                    char buf[128];
                    // A field that passes the 'f' character check falls through to the empty and
                    // length checks. An empty 'f' field passes the character check and is caught
                    // as empty.
                    if (f.kind == 'i') {
                        if (!is_int(cols[c])) {
                            std::snprintf(buf, sizeof buf, "column %zu is not a decimal number", c + 1);
                            fail(n + 1, buf);
                        }
                    } else if (f.kind == 'f' && cols[c].find_first_not_of(
                                                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                                                      std::string::npos) {
                        std::snprintf(buf, sizeof buf, "column %zu is not a plain file name", c + 1);
                        fail(n + 1, buf);
                    } else if (cols[c].empty()) {
                        std::snprintf(buf, sizeof buf, "column %zu is empty", c + 1);
                        fail(n + 1, buf);
                    } else if (cols[c].size() > f.limit) {
                        std::snprintf(buf, sizeof buf, "column %zu is %zu bytes in code page 932, at most %zu fit",
                                      c + 1, cols[c].size(), f.limit);
                        fail(n + 1, buf);
                    }
                }
            }
        }
        // Every line, the header and the last line included, ends with CR LF.
        out += encoded;
        out += "\r\n";
    }
    *result = out;
    return errors;
}

// Writes to a .tmp file and renames it over the target, so the target is never left partly
// written.
bool write_whole(const std::string& dst_path, const std::string& bytes) {
    if (!make_parent_dirs(dst_path)) return false;
    std::string tmp = dst_path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot write\n", tmp.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failing fclose counts as a failure because buffered bytes may only reach the file on
    // close.
    ok &= std::fclose(f) == 0;
    if (!ok || std::rename(tmp.c_str(), dst_path.c_str()) != 0) {
        std::fprintf(stderr, "%s: write failed\n", dst_path.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Returns the total number of faults across all tables, with 0 meaning every table was written.
int generate_tables(const std::string& content_dir, const std::string& data_dir) {
    // Every table is checked before any is written, so a refused source
    // leaves no half-new set of tables behind.
    int errors = 0;
    std::vector<std::string> converted;
    // Every table is read even after one fails, so all faults are reported together.
    for (const TableLayout& layout : kTables) {
        std::string bytes;
        errors += convert_table(layout, content_dir + "/" + layout.name, &bytes);
        converted.push_back(bytes);
    }
    if (errors) return errors;
    size_t k = 0;
    // converted was filled in the same kTables order, so k pairs each layout with its own bytes.
    for (const TableLayout& layout : kTables)
        if (!write_whole(data_dir + "/" + layout.name, converted[k++])) ++errors;
    return errors;
}
