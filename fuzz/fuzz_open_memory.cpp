// Opening an archive from a caller's block, with lookups and reads of every
// file it names. The block must come back byte for byte, every lookup must
// leave the current directory at the root, and every file must read alike
// from the block and from the same bytes opened as a file, whole or in part.
#include <unistd.h>

#include <cstring>

#include "archive/plain.h"
#include "archive/kit_util.h"
#include "archive/routed.h"
#include "common.h"

namespace {

// The file path is set on the first input and includes the process id. The file is deleted at
// exit.
std::string g_file_path;

std::string read_stream(ArchiveEntryStream* s, uint32_t size) {
    std::string out(size, '\0');
    // Asking for one byte more than size means a stream that gives too much shows up in the length
    // check below.
    uint32_t got = entry_stream_read(s, &out[0], size + 1);
    out.resize(got);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    if (g_file_path.empty()) {
        g_file_path = "/tmp/fuzz-archive-" + std::to_string(getpid()) + ".pkd";
        std::atexit([] { unlink(g_file_path.c_str()); });
    }
    const int streams_before = plain_open_stream_count();
    std::vector<unsigned char> block(data, data + size);

    Archive m;
    archive_reset(&m);
    int r = archive_open_memory(&m, block.data(), static_cast<uint32_t>(size), nullptr);
    // A failed open must leave the caller's block unchanged and hold neither an image nor a file.
    FUZZ_CHECK(r == 0 || r == -1);
    if (r != 0) {
        FUZZ_CHECK(size == 0 || std::memcmp(block.data(), data, size) == 0);
        FUZZ_CHECK(m.image == nullptr && m.file == 0);
    }

    // The same bytes as a file, in file and whole mode.
    FILE* fp = std::fopen(g_file_path.c_str(), "wb");
    FUZZ_CHECK(fp);
    if (size) std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    Archive f, w;
    archive_reset(&f);
    archive_reset(&w);
    int rf = archive_open_file(&f, g_file_path.c_str(), nullptr);
    int rw = archive_open_whole(&w, g_file_path.c_str(), nullptr, 0);
    FUZZ_CHECK(rf == 0 || rf == -1);
    FUZZ_CHECK(rw == 0 || rw == -1);
    // All three modes must agree on whether the bytes open.
    FUZZ_CHECK(rf == r && rw == r);
    if (rf != 0) FUZZ_CHECK(f.file == 0 && f.table_block == nullptr);

    if (r == 0) {
        // Each lookup below is checked against this directory to show that it comes back to where
        // it started.
        const ArchiveDirRecord* root = m.current_dir;
        std::vector<std::string> paths;
        collect_paths(&m, archive_root(&m), "", 0, paths);
        // These paths cannot come from the walk: a directory that is not there, a run of
        // separators, and parent steps above the root.
        paths.push_back("NOPE\\X");
        paths.push_back("\\\\");
        paths.push_back("..\\..\\A");
        for (const std::string& p : paths) {
            uint32_t offset = 0, fsize = 0;
            int found = archive_file_location(&m, p.c_str(), &offset, &fsize);
            FUZZ_CHECK(m.current_dir == root);
            if (found == 0) {
                // The place given lies inside the block.
                const ArchiveFileEntry* e = archive_find_file(p.c_str(), &m);
                FUZZ_CHECK(e != nullptr);
                // A packed entry takes packed_size bytes in the block, and any other entry takes
                // size bytes.
                const uint64_t length = archive_entry_is_packed(&m, e) ? e->packed_size : e->size;
                FUZZ_CHECK(static_cast<uint64_t>(offset) + length <= size);
            }
            ArchiveEntryStream sf, sw;
            int of = entry_stream_open(&sf, &f, p.c_str(), 0);
            int ow = entry_stream_open(&sw, &w, p.c_str(), 0);
            FUZZ_CHECK(f.current_dir == archive_root(&f) && w.current_dir == archive_root(&w));
            FUZZ_CHECK(of == ow);
            // A path that the memory mode cannot locate must not open as a stream either.
            if (found != 0) FUZZ_CHECK(of == -1);
            if (of == 0) {
                std::string a = read_stream(&sf, fsize);
                std::string b = read_stream(&sw, fsize);
                FUZZ_CHECK(a == b);
                FUZZ_CHECK(a.size() == fsize);
                const ArchiveFileEntry* e = archive_find_file(p.c_str(), &m);
                FUZZ_CHECK(e != nullptr);
                std::string c(fsize, '\0');
                // The reference copy is taken straight from the block. A packed entry must unpack
                // to exactly fsize bytes.
                if (archive_entry_is_packed(&m, e)) {
                    FUZZ_CHECK(unpack_block(m.image + offset, e->packed_size, &c[0], fsize) == static_cast<int>(fsize));
                } else {
                    std::memcpy(&c[0], m.image + offset, fsize);
                }
                FUZZ_CHECK(a == c);
                entry_stream_close(&sf);
                entry_stream_close(&sw);
            }
            // A directory search over the path's directory, bounded.
            ArchiveFindState* s = archive_find_first(&m, (p + "*").c_str(), nullptr);
            FUZZ_CHECK(m.current_dir == root);
            // A state pointer of -1 means the search found nothing to start from.
            if (s != reinterpret_cast<ArchiveFindState*>(-1)) {
                FoundFileInfo info;
                // next_index is advanced here after each match, and the loop stops after 100
                // matches at most.
                for (int i = 0; i < 100 && archive_find_next_match(s, &info) == 0; ++i) {
                    FUZZ_CHECK(std::strlen(info.name) < sizeof info.name);
                    s->next_index += 1;
                }
                kit_free(s);
            }
        }
    }
    archive_close(&m);
    archive_close(&f);
    archive_close(&w);
    // The block is compared once more after every lookup, read and close.
    FUZZ_CHECK(size == 0 || std::memcmp(block.data(), data, size) == 0);
    FUZZ_CHECK(plain_open_stream_count() == streams_before);
    return 0;
}
