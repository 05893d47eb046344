// The stream over an archived file in file mode, driven by random seeks and
// reads, against a model of the file's bytes taken from the memory mode.
// Input: a script of 32 bytes, then the archive.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "archive/kit_util.h"
#include "archive/plain.h"
#include "common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kScript = 32;
    if (size < kScript || size > (1u << 20)) return 0;
    // The path includes the process id so parallel fuzzing processes use separate files. The
    // atexit handler deletes the file when the process exits.
    static std::string path = [] {
        std::atexit([] { unlink(("/tmp/fuzz-stream-" + std::to_string(getpid()) + ".pkd").c_str()); });
        return "/tmp/fuzz-stream-" + std::to_string(getpid()) + ".pkd";
    }();
    const uint8_t* script = data;
    std::vector<unsigned char> image(data + kScript, data + size);
    // Every stream opened here must be closed by the end. The count is compared again at the end.
    const int streams_before = plain_open_stream_count();

    FILE* fp = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(fp);
    if (!image.empty()) std::fwrite(image.data(), 1, image.size(), fp);
    std::fclose(fp);

    Archive m, f;
    archive_reset(&m);
    archive_reset(&f);
    // The memory mode gets its own copy of the bytes, which is compared with image at the end to
    // show that opening and reading never wrote into it.
    std::vector<unsigned char> block = image;
    // Both modes must open. The memory mode supplies the paths and sizes, and f is the archive
    // whose stream is tested.
    if (archive_open_memory(&m, block.data(), static_cast<uint32_t>(block.size()), nullptr) == 0 &&
        archive_open_file(&f, path.c_str(), nullptr) == 0) {
        std::vector<std::string> paths;
        collect_paths(&m, archive_root(&m), "", 0, paths);
        for (const std::string& p : paths) {
            uint32_t offset = 0, fsize = 0;
            if (archive_file_location(&m, p.c_str(), &offset, &fsize) != 0) continue;
            ArchiveEntryStream s;
            // Bit 0 of the first script byte picks the async open for every path.
            const int async = script[0] & 1;
            if (entry_stream_open(&s, &f, p.c_str(), async) != 0) continue;
            // The model: the whole file as the stream reads it from the start.
            std::string model(fsize, '\0');
            const uint32_t got = entry_stream_read(&s, &model[0], fsize);
            entry_stream_poll(&s);
            // If the first read came back short, the model is incomplete. Byte checks are then
            // skipped, but position and end checks still run.
            const bool readable = got == fsize;
            int64_t pos = got;
            // The end flag is set only by a read attempted at the end, so it starts true only for
            // an empty file.
            bool at_end = fsize == 0;
            // Ten steps of three bytes each, at i = 1, 4, … 28, use script bytes 1 to 30.
            for (size_t i = 1; i + 2 < kScript; i += 3) {
                const int op = script[i] % 4;
                // For example, the bytes 0xFE and 3 give -2 × 4 = -8. The range runs from -32768
                // to 32512.
                const int arg = static_cast<int8_t>(script[i + 1]) * (1 + script[i + 2]);
                if (op == 3) {
                    const int origin = script[i + 2] % 3;
                    // A seek must succeed even when it points past either end. The model clamps
                    // the position to [0, fsize] and clears the end flag.
                    FUZZ_CHECK(entry_stream_seek(&s, arg, origin) == 0);
                    const int64_t base = origin == 1 ? pos : origin == 2 ? static_cast<int64_t>(fsize) : 0;
                    pos = std::max<int64_t>(0, std::min<int64_t>(base + arg, fsize));
                    at_end = false;
                } else {
                    const uint32_t n = static_cast<uint32_t>(arg < 0 ? -arg : arg);
                    // The buffer gets one spare byte so &buf[0] stays valid when n is 0.
                    std::string buf(n + 1, '\0');
                    const uint32_t r = entry_stream_read(&s, &buf[0], n);
                    entry_stream_poll(&s);
                    uint32_t expect = 0;
                    if (!at_end) {
                        // A read at the very end returns nothing and sets the end flag. Before
                        // that, the expected count is whatever remains, up to n.
                        if (pos == static_cast<int64_t>(fsize)) {
                            at_end = true;
                        } else {
                            expect = std::min<uint32_t>(n, static_cast<uint32_t>(fsize - pos));
                        }
                    }
                    if (readable) {
                        FUZZ_CHECK(r == expect);
                        FUZZ_CHECK(std::memcmp(buf.data(), model.data() + pos, r) == 0);
                    }
                    // The position follows the stream's actual count, even when the model is not
                    // checked.
                    pos += r;
                }
                FUZZ_CHECK(entry_stream_tell(&s) == pos);
                FUZZ_CHECK((entry_stream_eof(&s) == -1) == at_end);
            }
            entry_stream_close(&s);
        }
    }
    archive_close(&m);
    archive_close(&f);
    FUZZ_CHECK(block == image);
    FUZZ_CHECK(plain_open_stream_count() == streams_before);
    return 0;
}
