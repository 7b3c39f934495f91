// corvane-thumbnailer [-s SIZE] PROJECT OUTPUT.png
// The file manager's thumbnailer for project files: writes the picture the
// program stored at the head of the project as a PNG. The picture keeps its
// stored size; the file manager scales it to the size it asked for.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "ShellEx/PngWriter.h"
#include "ShellEx/ThumbnailReader.h"

namespace {

int usage() {
    std::cerr << "usage: corvane-thumbnailer [-s SIZE] PROJECT.krxc OUTPUT.png\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0) {
            if (++i >= argc) return usage();  // the size is not used
        } else if (input.empty()) {
            input = argv[i];
        } else if (output.empty()) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    if (input.empty() || output.empty()) return usage();

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "corvane-thumbnailer: cannot open " << input << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    shellex::Thumbnail thumbnail;
    std::string error;
    if (!shellex::readThumbnail(in, thumbnail, error)) {
        std::cerr << "corvane-thumbnailer: " << input << ": " << error << "\n";
        return 1;
    }
    if (!shellex::writePng(thumbnail, output, error)) {
        std::cerr << "corvane-thumbnailer: " << error << "\n";
        return 1;
    }
    return 0;
}
