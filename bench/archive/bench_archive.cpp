// Reads every file of the data tree (open, read whole, close) through the
// plain set, the archive-aware set with no archive, data.pkd stored,
// data.pkd packed, and an archive opened whole; then measures unscrambling
// and unpacking on one core. Prints one table.
//
//   bench_archive [GAME_FOLDER] [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/stream.h"
#include "archive/writer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed time on the steady clock, so a change to the system clock during a round cannot skew a
// reading.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Opens, reads whole and closes every file through the live table; the bytes read.
size_t read_every_file(const std::vector<std::string>& paths, std::vector<unsigned char>& buf) {
    size_t total = 0;
    for (const std::string& p : paths) {
        StreamHandle h = stream_open(p.c_str(), 0, 1, 0);
        if (!h) {
            std::fprintf(stderr, "cannot open %s\n", p.c_str());
            std::exit(1);
        }
        // The size comes from moving to the end and reading the position; the stream must go back
        // to the start before the read, or the read would begin at the end.
        stream_seek(h, 0, 2);
        int size = stream_tell(h);
        stream_seek(h, 0, 0);
        // The buffer only ever grows, with one spare byte, and is shared across files and rounds,
        // so after the warm-up no allocation falls inside a timed round.
        if (buf.size() < static_cast<size_t>(size) + 1) buf.resize(size + 1);
        // The total adds what stream_read reports, not the sizes, so a short read shows up as a
        // smaller total.
        total += stream_read(buf.data(), 1, static_cast<unsigned>(size), h);
        stream_close(h);
    }
    return total;
}

// Same, through entry streams of an archive opened whole (the open counted).
size_t read_whole_mode(const std::string& archive, const std::vector<std::string>& inner,
                       std::vector<unsigned char>& buf) {
    Archive a;
    archive_reset(&a);
    // Any failure to open ends the whole bench rather than yielding a timing for work that was not
    // done.
    if (archive_open_whole(&a, archive.c_str(), nullptr, 0) != 0) std::exit(1);
    size_t total = 0;
    for (const std::string& p : inner) {
        ArchiveEntryStream s;
        if (entry_stream_open(&s, &a, p.c_str(), 0) != 0) std::exit(1);
        // The entry's recorded size is the full length asked for in one read.
        uint32_t size = s.entry->size;
        if (buf.size() < size + 1) buf.resize(size + 1);
        total += entry_stream_read(&s, buf.data(), size);
        entry_stream_close(&s);
    }
    archive_close(&a);
    return total;
}

template <typename F>
double best_of(int rounds, F f) {
    // Starting far above any real time means the first round always replaces it; with rounds of 0
    // or less the function would return 1e30, which is why main keeps rounds at 1 or more.
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point t = Clock::now();
        f();
        best = std::min(best, seconds_since(t));
    }
    return best;
}

// Terminating and initialising again means each row starts with no state left from the previous
// row's folder or archive setting.
void fresh_layer() {
    archive_layer_terminate();
    archive_layer_init();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string game = argc > 1 ? argv[1] : GAME_DIR;
    // A non-numeric or negative count gives atoi 0 or less, which becomes 1 round; with no count
    // the default is 15.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const fs::path data = fs::path(game) / "data";
    if (!fs::is_directory(data)) {
        std::fprintf(stderr, "no data tree at %s (build the target game_data)\n", data.c_str());
        return 1;
    }

    // The layouts, side by side in a scratch folder.
    const fs::path scratch = fs::temp_directory_path() / ("bench-archive-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    for (const char* d : {"plain", "routed", "stored", "built", "packed"}) fs::create_directories(scratch / d);
    // The plain and routed layouts hold identical loose copies; the only difference between their
    // rows is the archive_use setting.
    fs::copy(data, scratch / "plain" / "data", fs::copy_options::recursive);
    fs::copy(data, scratch / "routed" / "data", fs::copy_options::recursive);
    std::vector<ArchiveSourceEntry> entries;
    std::string error;
    if (!collect_directory(data.string(), entries, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<std::string> paths, inner;
    size_t tree_bytes = 0;
    // Directory entries are skipped; each file gets a "data/" path for reads relative to the
    // layout folder and a bare path for lookups inside an archive.
    for (const ArchiveSourceEntry& e : entries) {
        if (e.directory) continue;
        paths.push_back("data/" + e.path);
        inner.push_back(e.path);
        tree_bytes += e.data.size();
    }
    std::vector<unsigned char> image;
    ArchiveWriteOptions stored;
    stored.pack = false;
    // With pack off, every file is stored as it is, and this image goes to the stored layout.
    build_archive(entries, stored, image, &error);
    write_whole_file((scratch / "stored" / "data.pkd").string(), image, &error);
    build_archive(entries, ArchiveWriteOptions(), image, &error);
    write_whole_file((scratch / "built" / "data.pkd").string(), image, &error);
    // This count has to run on the default build's image before the next build overwrites it.
    size_t packed_files = 0;
    {
        Archive a;
        archive_reset(&a);
        archive_open_memory(&a, image.data(), static_cast<uint32_t>(image.size()), nullptr);
        for (const std::string& p : inner)
            if (const ArchiveFileEntry* e = archive_find_file(p.c_str(), &a)) packed_files += archive_entry_is_packed(&a, e);
        archive_close(&a);
    }
    ArchiveWriteOptions packed;
    packed.pack_always = true;  // every file packed, so that unpacking is on every read
    build_archive(entries, packed, image, &error);
    write_whole_file((scratch / "packed" / "data.pkd").string(), image, &error);
    const size_t packed_bytes = image.size();

    // The extension is set once, before any row's fresh_layer.
    archive_set_extension("pkd");
    std::vector<unsigned char> buf;
    struct Row {
        const char* name;
        const char* folder;
        int archive_on;
        double seconds;
    } rows[] = {
        {"plain set, data folder", "plain", 0, 0},
        {"routed set, no archive", "routed", 1, 0},
        {"data.pkd stored", "stored", 1, 0},
        {"data.pkd as built", "built", 1, 0},
        {"data.pkd, every file packed", "packed", 1, 0},
    };
    for (Row& r : rows) {
        // The working directory becomes the layout folder, so the relative "data/..." paths
        // resolve against that layout's loose files or data.pkd.
        if (chdir((scratch / r.folder).c_str()) != 0) return 1;
        fresh_layer();
        archive_use(r.archive_on);
        // This read is not timed; it only fills the caches.
        read_every_file(paths, buf);  // warm the caches
        r.seconds = best_of(rounds, [&] { read_every_file(paths, buf); });
    }
    archive_use(1);
    // Each round opens the every-file-packed archive again, so the whole-mode figure includes the
    // cost of opening it.
    const double whole = best_of(rounds, [&] { read_whole_mode((scratch / "packed" / "data.pkd").string(), inner, buf); });

    // Unscrambling and unpacking on one core.
    ArchiveKey key;
    make_archive_key(nullptr, &key);
    // 64u << 20 is 67,108,864 bytes, all filled with one value.
    std::vector<unsigned char> big(64u << 20, 0x5A);
    const double scramble = best_of(5, [&] { apply_archive_key(static_cast<uint32_t>(big.size()), big.data(), 7, &key); });
    std::vector<unsigned char> all;
    // All file contents are joined and packed as one block, so that unpacking is timed on the real
    // data at a single size.
    for (const ArchiveSourceEntry& e : entries) all.insert(all.end(), e.data.begin(), e.data.end());
    std::vector<unsigned char> block = pack_block(all.data(), static_cast<uint32_t>(all.size()));
    // The output buffer is exactly the original length.
    std::vector<unsigned char> out(all.size());
    const double unpack_tree = best_of(rounds, [&] {
        unpack_block(block.data(), static_cast<uint32_t>(block.size()), out.data(), static_cast<uint32_t>(out.size()));
    });
    // Text that packs well: the tables, repeated to 16 MB.
    std::vector<unsigned char> text;
    for (const ArchiveSourceEntry& e : entries)
        if (e.path.size() > 4 && e.path.compare(e.path.size() - 4, 4, ".csv") == 0)
            text.insert(text.end(), e.data.begin(), e.data.end());
    // With no .csv entries, 1000 bytes of 'x' stand in, so the loop below always has something to
    // copy.
    if (text.empty()) text.assign(1000, 'x');
    while (text.size() < (16u << 20)) text.insert(text.end(), text.begin(), text.begin() + std::min(text.size(), (16u << 20) - text.size()));
    std::vector<unsigned char> text_block = pack_block(text.data(), static_cast<uint32_t>(text.size()));
    std::vector<unsigned char> text_out(text.size());
    const double unpack_text = best_of(5, [&] {
        unpack_block(text_block.data(), static_cast<uint32_t>(text_block.size()), text_out.data(),
                     static_cast<uint32_t>(text_out.size()));
    });
    // The scratch folder is removed before the table is printed, so an early return above would
    // leave it behind.
    fs::remove_all(scratch);

    // Every ratio in the table divides by the plain-set time, so the first row always shows 1.00.
    const double base = rows[0].seconds;
    std::printf("Archive reads: %zu files, %.1f MB (%s build, best of %d rounds)\n", paths.size(),
                tree_bytes / 1e6, BUILD_TYPE, rounds);
    std::printf("%-28s %10s %8s %8s\n", "layout", "ms/tree", "ratio", "target");
    // The targets follow the order of rows; five entries for the five rows.
    const char* targets[] = {"1.0", "<= 1.2", "<= 1.3", "<= 2.0", "<= 2.0"};
    for (int i = 0; i < 5; ++i)
        std::printf("%-28s %10.3f %8.2f %8s\n", rows[i].name, rows[i].seconds * 1e3, rows[i].seconds / base, targets[i]);
    std::printf("%-28s %10.3f %8.2f %8s\n", "whole mode, every file packed", whole * 1e3, whole / base, "-");
    std::printf("(data.pkd as built packs %zu of %zu files: those it shrinks by a sixteenth or more)\n", packed_files,
                paths.size());
    // Throughput is bytes divided by seconds and by 1e6; for example, 67,108,864 bytes in 0.05 s
    // prints 1342 MB/s.
    std::printf("\n%-28s %10.0f MB/s %s\n", "unscramble", big.size() / scramble / 1e6, "(target >= 1000)");
    // The percentage compares the packed block, header included, with the joined data; under 100
    // means packing saved space.
    std::printf("%-28s %10.0f MB/s %s  (tree as one block, %.0f%% of its size)\n", "unpack", all.size() / unpack_tree / 1e6,
                "(target >= 300)", 100.0 * block.size() / all.size());
    std::printf("%-28s %10.0f MB/s %s  (tables repeated, %.1f%% of its size)\n", "unpack text",
                text.size() / unpack_text / 1e6, "(target >= 300)", 100.0 * text_block.size() / text.size());
    std::printf("%-28s %10.1f MB packed vs %.1f MB\n", "data.pkd packed size", packed_bytes / 1e6, tree_bytes / 1e6);
    return 0;
}
