#include "Plugins/ShapeBridge/ImportRun.h"

#include "Client/MessageSink.h"
#include "Component/UnitSystem.h"
#include "Platform/Resources/ProgressDialogs.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ReaderWarmUp.h"
#include "Plugins/ShapeBridge/ShapeImport.h"

#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <IGESControl_Controller.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDocStd_Document.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shapebridge {

const char* const importStepTransactionName = "Import STEP";
const char* const importIgesTransactionName = "Import IGES";
const char* const importProgressText = "Importing file: ";

namespace {

// What the progress dialog polls. The worker stores its percentage in an
// atomic; the dialog's poll moves it into the progress value, never over a
// negative value (finished or cancelled), in one locked step.
class ImportProgressData : public exchange::ProgressData {
public:
    ImportProgressData() { setJobId(0); }

    void updateProgress() override
    {
        double const percent = m_percent.load();
        if (!setProgressIfRunning(percent))
            return;
        util::Parameterized texts;
        texts.setParam(importProgressText, percent);
        setTexts(texts);
    }
    // A cancel ends the import as a finish does: the worker stops at its
    // next check and the import is abandoned.
    void cancel() override { setProgress(kFinished); }

    std::atomic<int> m_percent{0};
};

class WorkThread;

// Hands the reader's transfer progress to the work record and lets it stop
// the transfer when the user cancelled.
class RecursiveImportProgress : public Message_ProgressIndicator {
public:
    explicit RecursiveImportProgress(WorkThread* work) : m_work(work) {}
    Standard_Boolean UserBreak() override;
    void Show(Message_ProgressScope const&, Standard_Boolean const) override;

private:
    WorkThread* m_work;
};

// Repeats io (a read or write of the bytes from done on) until size bytes
// have gone; false when the other end has closed or failed.
template <class Io>
bool moveAll(std::size_t size, Io io)
{
    for (std::size_t done = 0; done < size;) {
        ssize_t const n = io(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// What the reading process sends back, each record a type byte, a 64-bit
// length and its bytes.
enum RecordType : char { ProgressRecord = 'P', FailureRecord = 'F', ShapesRecord = 'S' };

// The state of one running import, shared by the caller and the worker.
// Open CASCADE reads the file in a child process (a fork of the worker): a
// damaged file can end that process with a fault or a stack overflow, or
// have it ask for endless memory, and the program and its project live on
// (Open CASCADE's own signal handling cannot catch a stack overflow, and
// leaves its state unknown after a fault). The child hands back the
// components it made; a cancel ends it.
class WorkThread : public ImportMonitor {
public:
    WorkThread(std::string fileName, CadKind kind, IgesImportDialog const& options, int meshThreads)
        : m_fileName(std::move(fileName)),
          m_kind(kind),
          m_options(options),
          m_meshThreads(meshThreads),
          m_metric(component::isMetricUnits()),
          m_progressData(boost::make_shared<ImportProgressData>())
    {
        m_progressIndicator = new RecursiveImportProgress(this);
    }

    // The reading child is never told of a cancel (it is ended), and takes
    // no lock: another thread may have held it when the child was made.
    bool isCancelled() const override { return m_childFd < 0 && m_progressData->getProgress() < 0; }
    void setPercent(int percent) override
    {
        if (m_childFd >= 0)
            sendRecord(ProgressRecord, std::string(1, char(percent)));
        else
            m_progressData->m_percent = percent;
    }

    void run();
    // In the reading process: reads, meshes and hands back on fd, then ends.
    [[noreturn]] void runChild(int fd);

    std::string m_fileName;
    CadKind m_kind;
    IgesImportDialog m_options;
    int m_meshThreads;
    bool m_metric;
    boost::shared_ptr<ImportProgressData> m_progressData;
    Handle(RecursiveImportProgress) m_progressIndicator;
    // What the child made, once it has ended well.
    std::vector<ImportedShape> m_shapes;
    // Why the import failed, completing "The STEP file "name" ..."; empty
    // after a cancel or success.
    std::string m_failure;
    // 1 until the worker has finished every step.
    std::atomic<int> m_failed{1};

private:
    std::string readInChild();
    std::string readDocument(Handle(TDocStd_Document)& document, RecursiveImporter& importer);
    void sendRecord(RecordType type, std::string const& bytes);

    int m_childFd = -1;
};

Standard_Boolean RecursiveImportProgress::UserBreak()
{
    return m_work->isCancelled();
}

void RecursiveImportProgress::Show(Message_ProgressScope const&, Standard_Boolean const)
{
    m_work->setPercent(int(GetPosition() * 100.0));
}

void prepareReaders(CadKind kind);

char const* kindName(CadKind kind) { return kind == CadKind::Step ? "STEP" : "IGES"; }

std::string countOf(int n, char const* one, char const* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

Handle(XSControl_WorkSession) workSessionOf(STEPCAFControl_Reader& reader) { return reader.ChangeReader().WS(); }
Handle(XSControl_WorkSession) workSessionOf(IGESCAFControl_Reader& reader) { return reader.WS(); }

// Empty when the file was read whole; else what is wrong with it. Open
// CASCADE reads past damaged entities and transfers the rest: such a file
// is refused whole, as a model with missing faces would be machined as if
// the faces were not there.
template <class Reader>
std::string readAndTransfer(Reader& reader, WorkThread& work, Handle(TDocStd_Document)& document,
                            Message_ProgressRange const& range)
{
    reader.SetColorMode(Standard_True);
    reader.SetNameMode(Standard_True);
    reader.SetLayerMode(Standard_True);
    char const* kind = kindName(work.m_kind);
    if (reader.ReadFile(work.m_fileName.c_str()) != IFSelect_RetDone)
        return std::string("could not be read: it is no ") + kind + " file, or it is damaged";
    if (work.isCancelled())
        return std::string();
    Handle(XSControl_WorkSession) session = workSessionOf(reader);
    Handle(Interface_InterfaceModel) model = session->Model();
    if (model.IsNull())
        return std::string("could not be read: it is no ") + kind + " file, or it is damaged";
    int damaged = 0;
    for (int i = 1; i <= model->NbEntities(); ++i)
        if (model->IsErrorEntity(i))
            ++damaged;
    if (damaged > 0 || model->GlobalCheck()->HasFailed())
        return "is damaged: " + std::to_string(std::max(damaged, 1)) + " of its "
               + countOf(model->NbEntities(), "entity", "entities") + " cannot be read";
    if (!reader.Transfer(document, range) || work.isCancelled())
        return work.isCancelled() ? std::string() : "holds no shapes that can be imported";
    int failed = 0;
    Handle(Transfer_TransientProcess) process = session->TransferReader()->TransientProcess();
    if (!process.IsNull()) {
        Interface_CheckIterator checks = process->CheckList(Standard_False);
        for (checks.Start(); checks.More(); checks.Next())
            if (checks.Value()->HasFailed())
                ++failed;
    }
    if (failed > 0)
        return "is damaged: " + std::to_string(failed) + " of its entities cannot be made into shapes";
    return std::string();
}

std::string WorkThread::readDocument(Handle(TDocStd_Document)& document, RecursiveImporter& importer)
{
    m_options.recomputeMeshToleranceMM();
    document = new TDocStd_Document(kindName(m_kind));
    // The readers scale into the document's unit; without one the IGES
    // reader delivers metres.
    XCAFDoc_DocumentTool::SetLengthUnit(document, 1.0, UnitsMethods_LengthUnit_Millimeter);

    Message_ProgressScope scope(m_progressIndicator->Start(), "Reading", 100);
    Message_ProgressRange const reading = scope.Next(50);
    std::string failure;
    if (m_kind == CadKind::Step) {
        STEPCAFControl_Reader reader;
        failure = readAndTransfer(reader, *this, document, reading);
    } else {
        IGESCAFControl_Reader reader;
        failure = readAndTransfer(reader, *this, document, reading);
    }
    if (!failure.empty() || isCancelled())
        return failure;
    TDF_Label const main = document->Main();
    importer.importLabel(main, TopLoc_Location(), false, 1);
    if (isCancelled())
        return std::string();
    importer.importLabel(main, TopLoc_Location(), false, 0);
    if (isCancelled())
        return std::string();
    if (m_options.m_sewAfterImport)
        importer.sewAndImport(main);
    if (!isCancelled() && importer.getShapes().empty())
        return "holds no shapes that can be imported";
    return std::string();
}

void WorkThread::sendRecord(RecordType type, std::string const& bytes)
{
    // The header and the bytes go out as they are: the shapes' record can
    // be hundreds of megabytes, and a joined copy would double the child's
    // memory at its peak.
    char header[1 + sizeof(std::uint64_t)];
    header[0] = char(type);
    std::uint64_t const size = bytes.size();
    std::memcpy(header + 1, &size, sizeof size);
    for (auto const& part : {std::make_pair(static_cast<char const*>(header), sizeof header),
                             std::make_pair(bytes.data(), bytes.size())})
        if (!moveAll(part.second, [&](std::size_t done) {
                return ::write(m_childFd, part.first + done, part.second - done);
            }))
            // The caller has gone: nobody waits for the rest.
            _exit(1);
}

// The reading process's bounds: no core file when it dies on a damaged
// file, half the machine's memory at most, and the default end on a fault
// whatever handlers the program installed.
void boundChild()
{
    rlimit const noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    long const page = sysconf(_SC_PAGESIZE);
    long const pages = sysconf(_SC_PHYS_PAGES);
    unsigned long long mapped = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &mapped) != 1)
            mapped = 0;
        std::fclose(statm);
    }
    rlimit space;
    if (page > 0 && pages > 0 && getrlimit(RLIMIT_AS, &space) == 0) {
        rlim_t const wanted = rlim_t(mapped) * rlim_t(page) + rlim_t(pages) * rlim_t(page) / 2;
        if (space.rlim_cur == RLIM_INFINITY || wanted < space.rlim_cur) {
            space.rlim_cur = wanted;
            setrlimit(RLIMIT_AS, &space);
        }
    }
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE})
        std::signal(s, SIG_DFL);
}

void WorkThread::runChild(int fd)
{
    m_childFd = fd;
    boundChild();
    prepareReaders(m_kind);
    std::string failure;
    try {
        Handle(TDocStd_Document) document;
        RecursiveImporter importer(m_options, m_metric, this);
        // Threads started here, in the reader, after the fork: none of the
        // program's thread pools is carried over into it.
        importer.setMeshThreads(m_meshThreads);
        failure = readDocument(document, importer);
        if (failure.empty() && !isCancelled())
            sendRecord(ShapesRecord, packImportedShapes(importer.getShapes()));
    } catch (Standard_Failure const& e) {
        failure = std::string("is damaged: Open CASCADE failed on it (") + e.GetMessageString() + ")";
    } catch (std::bad_alloc const&) {
        failure = "could not be read: reading it takes more memory than an import may use";
    } catch (std::exception const& e) {
        failure = std::string("could not be read: ") + e.what();
    } catch (...) {
        failure = "is damaged: the reader failed on it";
    }
    if (!failure.empty())
        sendRecord(FailureRecord, failure);
    _exit(0);
}

// Takes the records off the front of buffer; false when it holds no whole one.
bool takeRecord(std::string& buffer, std::size_t* at, RecordType* type, std::string* bytes)
{
    std::size_t const header = 1 + sizeof(std::uint64_t);
    if (buffer.size() - *at < header)
        return false;
    std::uint64_t size = 0;
    std::memcpy(&size, buffer.data() + *at + 1, sizeof size);
    if (buffer.size() - *at - header < size) {
        // A long record is read into room made for it once.
        buffer.reserve(*at + header + std::size_t(size));
        return false;
    }
    *type = RecordType(buffer[*at]);
    if (*at == 0 && buffer.size() == header + size) {
        // The buffer holds just this record (the shapes, often large): it
        // is handed over rather than copied.
        bytes->swap(buffer);
        bytes->erase(0, header);
        buffer.clear();
        return true;
    }
    bytes->assign(buffer, *at + header, std::size_t(size));
    *at += header + std::size_t(size);
    return true;
}

// The readers' tables (the format's schema and settings), made in each
// reading process, never in the program: a reader started ahead makes them
// as it warms up, off the import's time, and a fresh one on pages of its
// own (made in the program before the fork they cost it 2-3 MB, and a
// fresh reader's first writes to the pages it shares with them cost more
// than making them anew).
void prepareReaders(CadKind kind)
{
    static std::once_flag step, iges;
    if (kind == CadKind::Step)
        std::call_once(step, [] { STEPCAFControl_Controller::Init(); });
    else
        std::call_once(iges, [] { IGESControl_Controller::Init(); });
}

// A reading process started ahead: it waits on its socket for one request.
struct ReadyReader {
    pid_t pid = -1;
    int fd = -1;
};

std::mutex g_readyLock;
ReadyReader g_ready[2];  // by CadKind
// Readers that have answered and end on their own, not yet reaped.
std::vector<pid_t> g_ending;

// Reaps the readers that have ended since; g_readyLock is held.
void reapEnded()
{
    g_ending.erase(std::remove_if(g_ending.begin(), g_ending.end(),
                                  [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                   g_ending.end());
}

// What a waiting reader is told, one byte each: warm up now, or a request
// follows: the per-import state, then the file name's bytes. Both ends are
// the same binary.
enum ReaderCommand : char { WarmUpCommand = 'W', RequestCommand = 'Q' };


struct ReadRequest {
    char options[sizeof(IgesImportDialog)];
    std::int32_t meshThreads;
    std::uint8_t metric;
    std::uint32_t nameSize;
};
static_assert(std::is_trivially_copyable<IgesImportDialog>::value, "the options go over as their bytes");

bool sendRequest(int fd, WorkThread const& work)
{
    ReadRequest request = {};
    std::memcpy(request.options, &work.m_options, sizeof request.options);
    request.meshThreads = work.m_meshThreads;
    request.metric = work.m_metric ? 1 : 0;
    request.nameSize = std::uint32_t(work.m_fileName.size());
    std::string bytes(1, RequestCommand);
    bytes.append(reinterpret_cast<char const*>(&request), sizeof request);
    bytes += work.m_fileName;
    // A reader that has died must not end the program with SIGPIPE.
    return moveAll(bytes.size(), [&](std::size_t done) {
        return ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    });
}

bool readExactly(int fd, void* to, std::size_t size)
{
    return moveAll(size, [&](std::size_t done) { return ::read(fd, static_cast<char*>(to) + done, size - done); });
}

void dropReader(ReadyReader& reader)
{
    kill(reader.pid, SIGKILL);
    close(reader.fd);
    while (waitpid(reader.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    reader = ReadyReader();
}

// The one waiting for kind, if it still lives; the slot is left empty.
ReadyReader takeReadyReader(CadKind kind)
{
    std::lock_guard<std::mutex> hold(g_readyLock);
    ReadyReader reader = g_ready[int(kind)];
    g_ready[int(kind)] = ReadyReader();
    if (reader.pid > 0 && waitpid(reader.pid, nullptr, WNOHANG) != 0) {
        // It has ended (or cannot be waited for): its end is closed.
        close(reader.fd);
        reader = ReadyReader();
    }
    return reader;
}

// Reads the small part once: the reader's lazily made tables and the code
// and heap pages of the read, transfer, walk, meshing and hand-over are
// made and touched here, off the import's time.
void warmUpReader()
{
    try {
        std::istringstream in(readerWarmUpPart);
        STEPCAFControl_Reader reader;
        reader.SetColorMode(Standard_True);
        reader.SetNameMode(Standard_True);
        reader.SetLayerMode(Standard_True);
        if (reader.ChangeReader().ReadStream("part.step", in) != IFSelect_RetDone)
            return;
        Handle(TDocStd_Document) document = new TDocStd_Document("STEP");
        XCAFDoc_DocumentTool::SetLengthUnit(document, 1.0, UnitsMethods_LengthUnit_Millimeter);
        if (!reader.Transfer(document))
            return;
        IgesImportDialog options(true);
        options.recomputeMeshToleranceMM();
        RecursiveImporter importer(options, true, nullptr);
        importer.importLabel(document->Main(), TopLoc_Location(), false, 1);
        importer.importLabel(document->Main(), TopLoc_Location(), false, 0);
        packImportedShapes(importer.getShapes());
    } catch (...) {
        // The real read meets whatever failed here on its own.
    }
}

// Closes every descriptor from first on.
void closeFrom(int first)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(first), ~0u, 0u) == 0)
        return;
#endif
    rlimit files;
    int const last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                         ? int(std::min<rlim_t>(files.rlim_cur, 65536))
                         : 65536;
    for (int d = first; d < last; ++d)
        close(d);
}

// The waiting reader: warms up, then serves one request and ends; it ends
// as well when the program closes its end (the program has ended).
[[noreturn]] void waitForRequest(int fd, CadKind kind)
{
    // Only its own end stays open: a descriptor of the program's kept here
    // (a pipe's writing end, another reader's socket) would keep its other
    // end from seeing the close for as long as this process waits.
    if (fd != 3) {
        dup2(fd, 3);
        fd = 3;
    }
    closeFrom(4);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, SIG_DFL);
    boundChild();
    for (bool warm = false;;) {
        char command = 0;
        if (!readExactly(fd, &command, 1))
            _exit(0);
        if (command == RequestCommand)
            break;
        if (command != WarmUpCommand)
            _exit(0);
        if (!warm) {
            prepareReaders(kind);
            if (kind == CadKind::Step)
                warmUpReader();
        }
        warm = true;
    }
    ReadRequest request;
    if (!readExactly(fd, &request, sizeof request) || request.nameSize > (1u << 16))
        _exit(0);
    std::string name(request.nameSize, '\0');
    if (!readExactly(fd, &name[0], name.size()))
        _exit(0);
    IgesImportDialog options(request.metric != 0);
    std::memcpy(static_cast<void*>(&options), request.options, sizeof request.options);
    WorkThread work(name, kind, options, request.meshThreads);
    work.m_metric = request.metric != 0;
    work.runChild(fd);
}

void sendCommand(int fd, ReaderCommand command)
{
    char const byte = command;
    while (::send(fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Starts the next import's reader of kind unless one waits; it warms up
// when told (startWarmUp).
void startReader(CadKind kind)
{
    std::lock_guard<std::mutex> hold(g_readyLock);
    reapEnded();
    ReadyReader& slot = g_ready[int(kind)];
    if (slot.pid > 0) {
        if (waitpid(slot.pid, nullptr, WNOHANG) == 0)
            return;
        close(slot.fd);
        slot = ReadyReader();
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    pid_t const child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        close(fds[0]);
        waitForRequest(fds[1], kind);
    }
    close(fds[1]);
    slot = ReadyReader{child, fds[0]};
}

// The waiting reader of kind, started while an import read, warms up once
// that import has ended, its components added: not on the processor the
// import needs.
void startWarmUp(CadKind kind)
{
    std::lock_guard<std::mutex> hold(g_readyLock);
    if (g_ready[int(kind)].pid > 0)
        sendCommand(g_ready[int(kind)].fd, WarmUpCommand);
}

std::string WorkThread::readInChild()
{
    ReadyReader reader = takeReadyReader(m_kind);
    if (reader.pid > 0 && !sendRequest(reader.fd, *this))
        dropReader(reader);
    if (reader.pid <= 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return std::string("could not be read: no reader could be started (") + std::strerror(errno) + ")";
        pid_t const child = fork();
        if (child < 0) {
            int const error = errno;
            close(fds[0]);
            close(fds[1]);
            return std::string("could not be read: no reader could be started (") + std::strerror(error) + ")";
        }
        if (child == 0) {
            close(fds[0]);
            runChild(fds[1]);
        }
        close(fds[1]);
        reader = ReadyReader{child, fds[0]};
    }
    // The next import's reader starts while this one reads (the fork is
    // paid here, beside the reading), and warms up once it is done.
    startReader(m_kind);
    pid_t const child = reader.pid;
    int const fd = reader.fd;

    std::string buffer, failure, shapes;
    std::size_t at = 0;
    bool gotShapes = false, killed = false, answered = false;
    for (;;) {
        if (isCancelled() && !killed) {
            kill(child, SIGKILL);
            killed = true;
        }
        pollfd ready = {fd, POLLIN, 0};
        int const r = poll(&ready, 1, 50);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        char chunk[65536];
        ssize_t const n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        buffer.append(chunk, std::size_t(n));
        RecordType type;
        std::string bytes;
        while (takeRecord(buffer, &at, &type, &bytes)) {
            if (type == ProgressRecord && !bytes.empty())
                m_progressData->m_percent = int(static_cast<unsigned char>(bytes[0]));
            else if (type == FailureRecord) {
                failure = bytes;
                answered = true;
            } else if (type == ShapesRecord) {
                shapes.swap(bytes);
                gotShapes = true;
                answered = true;
            }
        }
        // The answer is whole: the reader only ends now, and the import
        // does not wait while its memory is given back.
        if (answered && !killed)
            break;
        // The whole records are read; the rest waits for its tail.
        if (at > 0) {
            buffer.erase(0, std::min(at, buffer.size()));
            at = 0;
        }
    }
    close(fd);
    int status = 0;
    if (answered && !killed) {
        std::lock_guard<std::mutex> hold(g_readyLock);
        g_ending.push_back(child);
        reapEnded();
    } else {
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (killed || isCancelled())
        return std::string();
    if (WIFSIGNALED(status)) {
        int const signal = WTERMSIG(status);
        // The kernel ends a process that overruns its memory with SIGKILL.
        return signal == SIGKILL ? std::string("could not be read: the reader was stopped (it ran out of memory)")
                                 : std::string("is damaged: the reader failed on it (") + strsignal(signal) + ")";
    }
    if (!failure.empty())
        return failure;
    if (!gotShapes)
        return "is damaged: the reader ended without a result";
    m_shapes = unpackImportedShapes(shapes);
    return std::string();
}

// A file cut short: a STEP file ends with its end marker, an IGES file with
// its terminate line (a "T" in column 73). Open CASCADE reads what comes
// before without a word.
bool isCutShort(std::string const& fileName, CadKind kind)
{
    std::ifstream in(fileName, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::streamoff const size = in.tellg();
    std::streamoff const tail = std::min<std::streamoff>(size, 4096);
    in.seekg(size - tail);
    std::string text(std::size_t(std::max<std::streamoff>(tail, 0)), '\0');
    in.read(&text[0], std::streamsize(text.size()));
    if (kind == CadKind::Step)
        return text.find("END-ISO-10303-21") == std::string::npos;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t const start = text.find_last_of("\r\n");
    std::string const last = text.substr(start == std::string::npos ? 0 : start + 1);
    return last.size() < 73 || last[72] != 'T';
}

// The first entity number a STEP file defines twice; 0 when none is. Open
// CASCADE numbers such a file's entities from memory it never set, and can
// loop for good on it.
long long repeatedStepEntity(std::string const& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::unordered_set<long long> defined;
    // Outside strings and comments, "#<digits>=" at the start of a statement
    // defines an entity.
    enum State { Start, Statement, Number, AfterNumber, Text, Comment };
    State state = Start, resume = Start;
    long long number = 0;
    char previous = 0;
    // A block at a time: the scan runs over every byte of files of many
    // megabytes before the reader starts. A small file gets a block of its
    // size: clearing and faulting in a megabyte costs more than its scan.
    std::error_code error;
    std::uintmax_t const size = std::filesystem::file_size(fileName, error);
    std::vector<char> block(error ? std::size_t(1) << 20 : std::size_t(std::min<std::uintmax_t>(size + 1, 1 << 20)));
    std::size_t filled = 0, at = 0;
    for (;;) {
        if (at == filled) {
            in.read(block.data(), std::streamsize(block.size()));
            filled = std::size_t(in.gcount());
            at = 0;
            if (filled == 0)
                break;
            if (defined.empty())
                defined.reserve(filled / 32);
        }
        char const c = block[at++];
        bool const space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (state == Text) {
            // A doubled quote closes and opens again.
            if (c == '\'')
                state = Statement;
        } else if (state == Comment) {
            if (previous == '*' && c == '/') {
                state = resume;
                previous = 0;
                continue;
            }
        } else if (previous == '/' && c == '*') {
            resume = state == Number || state == AfterNumber ? Statement : state;
            state = Comment;
            previous = 0;
            continue;
        } else if (c == '\'') {
            state = Text;
        } else if (c == ';') {
            state = Start;
        } else if (state == Start && c == '#') {
            state = Number;
            number = 0;
        } else if (state == Number && c >= '0' && c <= '9') {
            number = std::min<long long>(number * 10 + (c - '0'), 1LL << 60);
        } else if ((state == Number || state == AfterNumber) && c == '=') {
            if (!defined.insert(number).second)
                return number;
            state = Statement;
        } else if (state == Number || state == AfterNumber) {
            state = space ? AfterNumber : Statement;
        } else if (!space && c != '/') {
            state = Statement;
        }
        previous = c;
    }
    return 0;
}

// Why the file cannot even be given to the reader; empty when it can.
std::string checkFile(std::string const& fileName, CadKind kind)
{
    std::error_code error;
    std::filesystem::file_status const status = std::filesystem::status(fileName, error);
    if (error || !std::filesystem::exists(status))
        return "cannot be opened: " + (error ? error.message() : std::string(std::strerror(ENOENT)));
    if (!std::filesystem::is_regular_file(status))
        return "cannot be opened: it is no file";
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return std::string("cannot be opened: ") + std::strerror(errno);
    if (std::filesystem::file_size(fileName, error) == 0)
        return "is empty";
    if (isCutShort(fileName, kind))
        return std::string("is damaged: it ends before its ") + (kind == CadKind::Step ? "end marker" : "terminate line")
               + " (it was cut short)";
    if (kind == CadKind::Step)
        if (long long const repeated = repeatedStepEntity(fileName))
            return "is damaged: it defines entity #" + std::to_string(repeated) + " twice";
    return std::string();
}

void WorkThread::run()
{
    m_failed = 1;
    try {
        m_failure = checkFile(m_fileName, m_kind);
        if (m_failure.empty())
            m_failure = readInChild();
        if (m_failure.empty() && !isCancelled())
            m_failed = 0;
    } catch (std::exception const& e) {
        m_failure = std::string("could not be read: ") + e.what();
    }
    m_progressData->setProgress(exchange::ProgressData::kFinished);
}

std::atomic<bool> g_importRunning{false};

}  // namespace

void startReaderAhead(CadKind kind)
{
    startReader(kind);
    startWarmUp(kind);
}

int importCadFile(boost::shared_ptr<component::Project> const& project, std::string const& fileName, CadKind kind,
                  IgesImportDialog const& options, ProgressWaiter const& wait, int meshThreads)
{
    bool expected = false;
    if (!project || !g_importRunning.compare_exchange_strong(expected, true))
        return 1;
    struct Release {
        CadKind kind;
        ~Release()
        {
            startWarmUp(kind);
            g_importRunning = false;
        }
    } release{kind};

    if (meshThreads <= 0)
        meshThreads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    boost::shared_ptr<WorkThread> work = boost::make_shared<WorkThread>(fileName, kind, options, meshThreads);
    project->beginTransaction(kind == CadKind::Step ? importStepTransactionName : importIgesTransactionName);
    boost::thread worker([work] { work->run(); });
    boost::shared_ptr<exchange::ProgressData> progress = work->m_progressData;
    try {
        if (wait)
            wait(progress);
        else
            CorvaneResources::displayProgressDialog(progress);
    } catch (...) {
        progress->cancel();
        worker.join();
        project->abortTransaction();
        throw;
    }
    worker.join();
    if (work->m_failed) {
        project->abortTransaction();
        if (!work->m_failure.empty())
            getMessageSink().showMessage(MessageSink::Error, applicationCaption,
                                         std::string("The ") + kindName(kind) + " file \"" + fileName + "\" "
                                             + work->m_failure + ". Nothing was imported.");
        return 1;
    }
    // The worker has ended: the components join the project here, on the
    // caller's thread.
    try {
        addImportedShapes(*project, work->m_shapes);
    } catch (...) {
        project->abortTransaction();
        throw;
    }
    project->endTransaction(true);
    return 0;
}

}  // namespace shapebridge
