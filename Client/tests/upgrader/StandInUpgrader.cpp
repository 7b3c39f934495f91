// Stand-in for the upgrader program in the document tests. With exactly one
// argument (the hand-over file) it:
//   - appends the file's bytes to $STANDIN_UPGRADER_LOG when set, so the
//     test sees what it was given, and its arguments, one a line, to
//     $STANDIN_UPGRADER_LOG.args;
//   - replaces the file by the bytes of $STANDIN_UPGRADER_RESULT when set
//     (the "upgraded" archive), else leaves it as it is;
//   - exits with $STANDIN_UPGRADER_EXIT (default 0).
// With any other number of arguments it does nothing and exits with 2.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("STANDIN_UPGRADER_LOG")) {
        std::ofstream args(std::string(log) + ".args", std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            args << argv[i] << '\n';
    }
    if (argc != 2)
        return 2;
    std::string content;
    {
        std::ifstream in(argv[1], std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (const char* log = std::getenv("STANDIN_UPGRADER_LOG")) {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        out << content;
    }
    if (const char* result = std::getenv("STANDIN_UPGRADER_RESULT")) {
        std::ifstream in(result, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const char* code = std::getenv("STANDIN_UPGRADER_EXIT");
    return code ? std::atoi(code) : 0;
}
