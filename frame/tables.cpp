#include "frame/tables.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/rules.h"
#include "platform/kit.h"

ItemDef* g_items = nullptr;

namespace {

// A field scanned as "%[^,]": one or more bytes up to the next comma or the
// end of the line, cut to fit the field without splitting a character.
bool scan_string(const char*& p, char* out, size_t cap) {
    const char* start = p;
    while (*p && *p != ',') ++p;
    size_t n = static_cast<size_t>(p - start);
    if (n == 0) return false;
    size_t keep = 0;
    while (keep < n) {
        size_t step = is_lead_byte(static_cast<unsigned char>(start[keep])) && keep + 1 < n ? 2 : 1;
        if (keep + step > cap - 1) break;
        keep += step;
    }
    std::memcpy(out, start, keep);
    out[keep] = 0;
    return true;
}

// A field scanned as "%d": optional white space, a sign and digits. Values
// beyond the int range are clamped.
bool scan_int(const char*& p, int* out) {
    const char* q = p;
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\v' || *q == '\f') ++q;
    const char* digits = q;
    if (*digits == '+' || *digits == '-') ++digits;
    if (*digits < '0' || *digits > '9') return false;
    errno = 0;
    char* end = nullptr;
    *out = saturate_to_int(std::strtoll(q, &end, 10));
    p = end;
    return true;
}

bool comma(const char*& p) {
    if (*p != ',') return false;
    ++p;
    return true;
}

struct Field {
    enum Kind { Str, Int } kind;
    void* dest;
    size_t cap;
};

int scan_fields(const char* line, const Field* fields, int count) {
    const char* p = line;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !comma(p)) return i;
        // Scan into a scratch copy first so that a field that fails leaves
        // the record untouched.
        if (fields[i].kind == Field::Str) {
            char tmp[1024];
            if (!scan_string(p, tmp, fields[i].cap < sizeof tmp ? fields[i].cap : sizeof tmp)) return i;
            std::memcpy(fields[i].dest, tmp, std::strlen(tmp) + 1);
        } else {
            int v;
            if (!scan_int(p, &v)) return i;
            *static_cast<int*>(fields[i].dest) = v;
        }
    }
    return count;
}

// The lines of one table file as the row readers see them: read through the
// kit's file operations with the readers' 1024-byte buffer (so a longer line
// counts as several rows, and a blank line as one), the header left out.
// Read on the first call that needs the file and kept once the file has been
// read to its end (an empty or short file too: its rows are what it has). A
// file that cannot be opened, or whose read fails before its end, is not
// kept: that call finds no rows and the next call tries the file again.
struct TableLines {
    const char* path;
    bool header;
    bool read = false;
    std::vector<std::string> rows;
};

// More rows than any table has by far; a longer file keeps only these.
constexpr size_t kMaxTableRows = 4096;

TableLines g_stage_lines{"data/map.csv", true, false, {}};
TableLines g_monster_lines{"data/monster.csv", true, false, {}};
TableLines g_proof_lines{"data/proof.csv", false, false, {}};

// Reads the rows of an opened table file; false when a read fails before the
// end of the file. file_read_line gives -1 both at the end and on a failed
// read, so the end is asked first: -1 short of the end is a failure.
bool read_table_rows(intptr_t f, bool header, std::vector<std::string>* rows) {
    char buf[1024];
    if (header && !file_at_end(f) && file_read_line(buf, sizeof buf, f) == -1) return false;
    while (rows->size() < kMaxTableRows) {
        if (file_at_end(f)) return true;
        if (file_read_line(buf, sizeof buf, f) == -1) return false;
        rows->emplace_back(buf);
    }
    return true;
}

const TableLines& table_lines(TableLines& t) {
    if (t.read) return t;
    t.rows.clear();
    intptr_t f = file_open(t.path, nullptr);
    if (!f) return t;
    const bool whole = read_table_rows(f, t.header, &t.rows);
    file_close(f);
    if (whole)
        t.read = true;
    else
        t.rows.clear();
    return t;
}

// Fills the record from row `row` of the table; a row that the file does
// not have (a negative one too) leaves it as it was.
template <typename Rec>
void read_row(TableLines& table, int row, Rec* record, int (*scan)(const char*, Rec*)) {
    const TableLines& t = table_lines(table);
    if (row < 0 || static_cast<size_t>(row) >= t.rows.size()) return;
    scan(t.rows[static_cast<size_t>(row)].c_str(), record);
}

}  // namespace

int scan_stage_line(const char* line, StageDef* r) {
    const Field f[] = {
        {Field::Str, r->name, sizeof r->name}, {Field::Str, r->description, sizeof r->description},
        {Field::Int, &r->number, 0},           {Field::Int, &r->width, 0},
        {Field::Int, &r->height, 0},           {Field::Int, &r->bombs, 0},
        {Field::Int, &r->time_limit, 0},       {Field::Int, &r->rank, 0},
        {Field::Int, &r->stars, 0},            {Field::Int, &r->price, 0},
    };
    return scan_fields(line, f, 10);
}

int scan_monster_line(const char* line, MonsterDef* r) {
    const Field f[] = {
        {Field::Str, r->name, sizeof r->name}, {Field::Str, r->face, sizeof r->face},
        {Field::Int, &r->rank, 0},             {Field::Int, &r->hp, 0},
        {Field::Int, &r->attack, 0},           {Field::Int, &r->defense, 0},
        {Field::Int, &r->speed, 0},            {Field::Int, &r->experience, 0},
        {Field::Int, &r->drop_item, 0},
    };
    return scan_fields(line, f, 9);
}

int scan_item_line(const char* line, ItemDef* r) {
    // The icon column comes before the category column.
    const Field f[] = {
        {Field::Str, r->name, sizeof r->name}, {Field::Str, r->description, sizeof r->description},
        {Field::Int, &r->icon, 0},             {Field::Int, &r->category, 0},
        {Field::Int, &r->unlock, 0},           {Field::Int, &r->rarity, 0},
        {Field::Int, &r->price, 0},            {Field::Int, &r->value, 0},
    };
    return scan_fields(line, f, 8);
}

int scan_proof_line(const char* line, ProofDef* r) {
    const Field f[] = {
        {Field::Str, r->name, sizeof r->name},
        {Field::Str, r->condition, sizeof r->condition},
        {Field::Str, r->comment, sizeof r->comment},
    };
    return scan_fields(line, f, 3);
}

void read_stage_row(StageDef* record, int row) { read_row(g_stage_lines, row, record, scan_stage_line); }

void read_monster_row(MonsterDef* record, int row) { read_row(g_monster_lines, row, record, scan_monster_line); }

void read_proof_row(ProofDef* record, int row) { read_row(g_proof_lines, row, record, scan_proof_line); }

void forget_table_rows() {
    for (TableLines* t : {&g_stage_lines, &g_monster_lines, &g_proof_lines}) {
        t->read = false;
        std::vector<std::string>().swap(t->rows);
    }
}

void load_item_table() {
    if (!g_items) g_items = new ItemDef[kItemCount]();
    intptr_t f = file_open("data/item.csv", nullptr);
    if (!f) return;
    char buf[512];
    buf[0] = 0;
    file_read_line(buf, sizeof buf, f);
    bool have_line = false;
    for (int r = 0; r < kItemCount; ++r) {
        // Once the file has ended, every further row repeats the last line
        // read; a file with no row after its header leaves the table zero.
        if (file_read_line(buf, sizeof buf, f) != -1) have_line = true;
        if (!have_line) break;
        scan_item_line(buf, &g_items[r]);
    }
    file_close(f);
}

void free_item_table() {
    delete[] g_items;
    g_items = nullptr;
    forget_table_rows();
}

int stage_world(int number) { return number / 100; }

bool stage_world_valid(int number) {
    int w = stage_world(number);
    return w >= 1 && w <= 6;
}
