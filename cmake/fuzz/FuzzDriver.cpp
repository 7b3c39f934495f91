// A deterministic mutation driver for the fuzz entry points where clang's
// libFuzzer is not at hand: it runs every seed, then mutated copies of the
// seeds drawn from a generator started at --seed, for --runs inputs or
// --seconds seconds. The same seed gives the same inputs on every machine.
// An input that makes the entry point throw is written to the artifact
// folder (--artifacts, default the current folder) and ends the run with 1;
// crashes are left to the sanitizers.
//
// Usage: Fuzz<Name> [--seed N] [--runs N] [--seconds S] [--artifacts DIR]
//                   [--verbose] seed-file-or-folder...
// A single file with --replay runs that input alone.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Feeds inputs to the linked fuzz entry point and keeps the bytes of one that fails. main loads
// the seeds into a pool, runs each of them, then repeatedly copies a pool entry, has the Mutator
// change the copy and runs that. One generator in the Mutator makes both the picks and the
// changes, so adding or reordering a draw changes all inputs after it. While an input runs,
// g_current points to it, so that the exception handlers and the terminate handler can save it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

typedef std::vector<std::uint8_t> Bytes;

Bytes readBytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Texts that reach the interesting branches of text and number parsers.
const char* const kTokens[] = {
    "0", "-1", "1", "2", "255", "256", "65535", "2147483647", "2147483648", "-2147483649", "4294967296",
    "9223372036854775807", "18446744073709551616", "1e308", "-1e308", "1e-308", "1e-9", "1e999", "nan", "inf",
    "-inf", "0.0", "-0.0", "1.5", "\n", "\r\n", "\t", " ", "<", ">", "</", "/>", "<value>", "</value>",
    "<which>2</which>", "<which>3</which>", "<count>", "&amp;", "\"", "'", "=", ";", "{", "}", "[", "]", "(", ")",
    "$", "%", "#", "\\", "0\nSECTION\n", "0\nENDSEC\n", "0\nEOF\n", "0\nINSERT\n", "0\nBLOCK\n", "2\n", "10\n",
    "20\n", "42\n", "90\n", "8\n0\n", "67\n1\n"};

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : m_random(seed) {}

    // Gives 0 to n - 1. For n == 0 the bound n - 1 would wrap to the largest size_t, so 0 is
    // returned instead; callers must still check for an empty container before indexing with it.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }

    void mutate(Bytes& data, std::vector<Bytes> const& pool)
    {
        // One to eight changes, each applied to the result of the one before.
        std::size_t const count = 1 + below(8);
        for (std::size_t i = 0; i < count; ++i)
            mutateOnce(data, pool);
        // Inputs stay small enough to run quickly.
        if (data.size() > (1u << 20))
            data.resize(1u << 20);
    }

private:
    void mutateOnce(Bytes& d, std::vector<Bytes> const& pool)
    {
        // Nine equally likely cases, two of which put in a token, so that happens twice as often
        // as any other change.
        switch (below(9)) {
        case 0:  // flip a bit
            if (!d.empty())
                d[below(d.size())] ^= static_cast<std::uint8_t>(1u << below(8));
            break;
        case 1:  // set a byte
            if (!d.empty())
                d[below(d.size())] = static_cast<std::uint8_t>(below(256));
            break;
        case 2: {  // insert random bytes
            // The position may equal the size, which appends. It is kept as an index because an
            // insert can reallocate and invalidate iterators.
            std::size_t const at = below(d.size() + 1), n = 1 + below(8);
            for (std::size_t k = 0; k < n; ++k)
                d.insert(d.begin() + static_cast<long>(at), static_cast<std::uint8_t>(below(256)));
            break;
        }
        case 3: {  // erase a range
            if (d.empty())
                break;
            // The length is limited to what is left after the position: with 10 bytes and position
            // 7 it is 1 to 3.
            std::size_t const at = below(d.size()), n = 1 + below(std::min<std::size_t>(64, d.size() - at));
            d.erase(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
            break;
        }
        case 4: {  // duplicate a range elsewhere
            if (d.empty())
                break;
            std::size_t const from = below(d.size()), n = 1 + below(std::min<std::size_t>(256, d.size() - from));
            // Copied first, because a vector must not be given a range of its own elements to
            // insert.
            Bytes const piece(d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(from + n));
            std::size_t const at = below(d.size() + 1);
            d.insert(d.begin() + static_cast<long>(at), piece.begin(), piece.end());
            break;
        }
        case 5:
        case 6: {  // put a token in, over a number where there is one
            std::size_t const nTokens = sizeof(kTokens) / sizeof(kTokens[0]);
            std::size_t const t = below(nTokens);
            std::string const token = kTokens[t];
            std::size_t at = below(d.size() + 1);
            std::size_t end = at;
            // Extends over the digits, dots, minus signs and letters e that start at the position,
            // and these are replaced by the token. In "120" with the position on the 2, "20" is
            // removed and the token "255" gives "1255". If the position is on another character,
            // end stays equal to it and the token is only inserted.
            while (end < d.size() && (std::isdigit(d[end]) || d[end] == '.' || d[end] == '-' || d[end] == 'e'))
                ++end;
            d.erase(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(end));
            d.insert(d.begin() + static_cast<long>(at), token.begin(), token.end());
            break;
        }
        case 7: {  // splice with another input
            if (pool.empty())
                break;
            Bytes const& other = pool[below(pool.size())];
            // Keeps the first cut bytes and adds the other input from its own random position on,
            // so either part may be empty.
            std::size_t const cut = below(d.size() + 1), from = below(other.size() + 1);
            d.resize(cut);
            d.insert(d.end(), other.begin() + static_cast<long>(from), other.end());
            break;
        }
        case 8:  // truncate
            d.resize(below(d.size() + 1));
            break;
        }
    }

    std::mt19937_64 m_random;
};

std::string artifactName(Bytes const& data)
{
    // Xor and multiply over all bytes, wrapping at 64 bits. The name depends on the content alone,
    // so saving the same input again overwrites its file instead of adding another.
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : data)
        h = (h ^ b) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "crash-%016llx", static_cast<unsigned long long>(h));
    return name;
}

std::filesystem::path g_artifacts = ".";
// Not owned: it points to the bytes passed to runOne and is null between inputs, when saveCurrent
// has nothing to write.
const Bytes* g_current = nullptr;

void saveCurrent(const char* why)
{
    if (!g_current)
        return;
    std::filesystem::path const path = g_artifacts / artifactName(*g_current);
    // The temporary stream is closed at the end of this statement, before the caller exits or
    // aborts.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(g_current->data()),
                                               static_cast<std::streamsize>(g_current->size()));
    std::cerr << "fuzz driver: " << why << "; input written to " << path << "\n";
}

void runOne(Bytes const& data)
{
    g_current = &data;
    try {
        LLVMFuzzerTestOneInput(data.data(), data.size());
    } catch (std::exception const& e) {
        saveCurrent((std::string("the entry point threw: ") + e.what()).c_str());
        std::exit(1);
    } catch (...) {
        saveCurrent("the entry point threw an unknown exception");
        std::exit(1);
    }
    // Reached only when the entry point returned normally; until then the handlers need the
    // pointer.
    g_current = nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint64_t seed = 1;
    long long runs = 1000;
    double seconds = 0;
    bool replay = false, verbose = false;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string const a = argv[i];
        // Moves i past the value it takes, so that the loop does not read the value as a seed
        // path.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // Whatever is not a known option counts as a seed path. A value that is not a number is
        // read as 0.
        if (a == "--seed")
            seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--runs")
            runs = std::strtoll(value().c_str(), nullptr, 10);
        else if (a == "--seconds")
            seconds = std::strtod(value().c_str(), nullptr);
        else if (a == "--artifacts")
            g_artifacts = value();
        else if (a == "--replay")
            replay = true;
        else if (a == "--verbose")
            verbose = true;
        else
            inputs.emplace_back(a);
    }
    // Catches what the handlers in runOne cannot see, such as an exception leaving a noexcept
    // function or another thread. A terminate handler must not return, hence the abort.
    std::set_terminate([] {
        saveCurrent("terminate was called");
        std::abort();
    });

    std::vector<Bytes> pool;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::path const& p : inputs) {
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> found;
            for (auto const& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file())
                    found.push_back(e.path());
            // The order of directory entries is unspecified, and the generator picks seeds by
            // index, so without sorting the same --seed could lead to different inputs. Subfolders
            // are not entered.
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.push_back(p);
        }
    }
    for (std::filesystem::path const& f : files)
        pool.push_back(readBytes(f));
    if (replay) {
        // At this point pool and files still match index by index, since the empty input is added
        // only later.
        for (std::size_t i = 0; i < pool.size(); ++i) {
            std::cerr << "replaying " << files[i] << "\n";
            runOne(pool[i]);
        }
        return 0;
    }

    // Besides testing the empty input, this keeps the pool from being empty when no seeds are
    // given, so the pick below always has an entry.
    pool.push_back(Bytes());
    for (Bytes const& b : pool)
        runOne(b);
    Mutator mutator(seed);
    auto const start = std::chrono::steady_clock::now();
    // Counts the seeds and the empty input, which --runs does not: 3 seeds and 1000 runs give 1004
    // in the summary.
    long long done = static_cast<long long>(pool.size());
    for (long long n = 0;; ++n) {
        // A positive --seconds replaces the --runs limit. The time is checked only between inputs,
        // so the last one may run past it.
        if (seconds > 0) {
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
                break;
        } else if (n >= runs) {
            break;
        }
        // A copy, so the pool keeps its original entries and changes do not build up from one
        // input to the next.
        Bytes input = pool[mutator.below(pool.size())];
        mutator.mutate(input, pool);
        if (verbose)
            std::cerr << "input " << done << ": " << input.size() << " bytes\n";
        runOne(input);
        ++done;
    }
    std::cout << "fuzz driver: " << done << " inputs run from " << files.size() << " seeds, seed " << seed << "\n";
    return 0;
}
