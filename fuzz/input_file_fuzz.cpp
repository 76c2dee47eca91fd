// Feeds arbitrary bytes to the renderer as an input file: malformed and
// truncated WAV, WAVE-EX and FLAC headers, huge headers, 0 channels, one
// frame, channel counts that fit no layout. Every input gives either a
// complete output or a clear refusal; never a crash, never a partial or
// temporary file left behind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Renderer.h"

namespace fs = std::filesystem;

namespace {

const fs::path& workDir()
{
    static const fs::path dir = [] {
        char pattern[] = "/tmp/kiv-input-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        return fs::path(made);
    }();
    return dir;
}

bool emptyBesides(const fs::path& dir, const fs::path& keep)
{
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path() != keep)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const fs::path dir = workDir();
    const fs::path in = dir / "in.wav";
    {
        FILE* f = std::fopen(in.c_str(), "wb");
        if (!f)
            std::abort();
        if (size && std::fwrite(data, 1, size, f) != size)
            std::abort();
        std::fclose(f);
    }
    kivrender::RenderRequest request;
    request.input = in;
    request.output = dir / "out.wav";
    // The first byte chooses among a few ways of rendering.
    const uint8_t mode = size ? data[0] : 0;
    if (mode & 1)
        request.convention = kivrender::Convention::AmbiX;
    request.split = (mode & 2) != 0;
    request.allOutputs = (mode & 4) != 0;
    request.block = (mode & 8) ? 7 : 512;
    request.settings.program = (mode >> 4) % 3;

    std::string error;
    const auto report = kivrender::render(request, &error);
    if (!report) {
        if (error.empty() || !emptyBesides(dir, in))
            std::abort();  // a refusal must say why and leave nothing behind
    } else {
        for (const std::string& file : report->files)
            if (!fs::exists(file))
                std::abort();
    }
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path() != in)
            fs::remove(entry.path());
    return 0;
}
