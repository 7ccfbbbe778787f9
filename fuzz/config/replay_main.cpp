// Runs a fuzz entry point over files and folders of inputs, without libFuzzer,
// so that the checked-in corpora replay in the ordinary build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Runs the fuzz entry point once over the full bytes of each file named on the command line and
// each regular file directly inside each named folder (not its subfolders), in the order the
// folder lists them. It counts every input and every file that cannot be read, and keeps going
// past unreadable ones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

namespace {

int RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    // A file that failed to open leaves the stream failed but not at end of file. The buffer
    // iterator does not change the stream's state, so an empty file counts as read and replays as
    // zero bytes.
    if (!in && !in.eof()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int inputs = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (!entry.is_regular_file())
                    continue;
                failures += RunFile(entry.path());
                ++inputs;
            }
        } else {
            failures += RunFile(arg);
            ++inputs;
        }
    }
    std::printf("replayed %d inputs\n", inputs);
    // Exit status is 1 when nothing was replayed or any file could not be read.
    return inputs == 0 || failures != 0 ? 1 : 0;
}
