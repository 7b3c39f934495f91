// Fuzz entry point: bytes imported as a STEP file (when they start as one)
// or an IGES file, into a project that already holds a component, through
// the import the user runs. Whatever Open CASCADE does on the file, the
// import ends with 0 (the file's components added in one undo step) or 1
// (nothing added), with no transaction left open; anything else is a fault.
#include "Client/MessageSink.h"
#include "Component/Project.h"
#include "Component/ShellComponent.h"
#include "Component/UnitSystem.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ImportRun.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::filesystem::path const folder =
        std::filesystem::temp_directory_path() / ("krx-fuzz-cad-" + std::to_string(::getpid()));
    static bool const made = std::filesystem::create_directories(folder) || true;
    (void)made;
    static std::ostringstream messages;
    static StreamMessageSink sink(messages);
    setMessageSink(&sink);
    messages.str(std::string());

    std::string const text(reinterpret_cast<const char*>(data), size);
    bool const step = text.compare(0, 9, "ISO-10303") == 0;
    std::string const path = (folder / (step ? "input.step" : "input.igs")).string();
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));

    component::setMetricUnits(true);
    auto project = boost::make_shared<component::Project>();
    project->init();
    project->beginTransaction("Before");
    project->addComponent(boost::make_shared<component::ShellComponent>());
    project->endTransaction(true);
    int const before = project->getNumComponents();

    // A reader still busy after 20 s is cancelled, as a user would: the
    // import then adds nothing and says nothing. The log names the input.
    bool cancelled = false;
    auto wait = [&](boost::shared_ptr<exchange::ProgressData>& progress) {
        auto const start = std::chrono::steady_clock::now();
        while (progress->getProgress() >= 0) {
            if (!cancelled && std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                std::fprintf(stderr, "a reader of %zu bytes was cancelled after 20 s\n", size);
                progress->cancel();
                cancelled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    shapebridge::IgesImportDialog options(true);
    options.m_sewAfterImport = step ? 0 : 1;
    int const result = shapebridge::importCadFile(
        project, path, step ? shapebridge::CadKind::Step : shapebridge::CadKind::Iges, options, wait);
    std::string undo;
    project->getUndoName(&undo);
    bool const sound = !project->isTransactionOpen()
                       && ((result == 0 && project->getNumComponents() > before && undo.compare(0, 7, "Import ") == 0)
                           || (result == 1 && project->getNumComponents() == before && undo == "Before"
                               && (cancelled || messages.str().find("Nothing was imported.") != std::string::npos)));
    if (!sound) {
        std::fprintf(stderr, "import answered %d with %d of %d components, undo \"%s\", messages: %s\n", result,
                     project->getNumComponents(), before, undo.c_str(), messages.str().c_str());
        std::abort();
    }
    return 0;
}
