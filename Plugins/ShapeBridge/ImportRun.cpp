#include "Plugins/ShapeBridge/ImportRun.h"

#include "Component/UnitSystem.h"
#include "Platform/Resources/ProgressDialogs.h"
#include "Plugins/ShapeBridge/IgesImportDialog.h"
#include "Plugins/ShapeBridge/ShapeImport.h"

#include <IGESCAFControl_Reader.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFDoc_DocumentTool.hxx>

#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <memory>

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

// The state of one running import, shared by the caller and the worker.
class WorkThread : public ImportMonitor {
public:
    WorkThread(std::string fileName, CadKind kind, IgesImportDialog const& options)
        : m_fileName(std::move(fileName)),
          m_kind(kind),
          m_options(options),
          m_metric(component::isMetricUnits()),
          m_progressData(boost::make_shared<ImportProgressData>())
    {
        m_progressIndicator = new RecursiveImportProgress(this);
    }

    bool isCancelled() const override { return m_progressData->getProgress() < 0; }
    void setPercent(int percent) override { m_progressData->m_percent = percent; }

    void run();

    std::string m_fileName;
    CadKind m_kind;
    IgesImportDialog m_options;
    bool m_metric;
    boost::shared_ptr<ImportProgressData> m_progressData;
    Handle(RecursiveImportProgress) m_progressIndicator;
    Handle(TDocStd_Document) m_document;
    std::unique_ptr<RecursiveImporter> m_importer;
    // 1 until the worker has finished every step.
    std::atomic<int> m_failed{1};

private:
    void readDocument();
};

Standard_Boolean RecursiveImportProgress::UserBreak()
{
    return m_work->isCancelled();
}

void RecursiveImportProgress::Show(Message_ProgressScope const&, Standard_Boolean const)
{
    m_work->setPercent(int(GetPosition() * 100.0));
}

template <class Reader>
bool readAndTransfer(Reader& reader, WorkThread& work, Message_ProgressRange const& range)
{
    reader.SetColorMode(Standard_True);
    reader.SetNameMode(Standard_True);
    reader.SetLayerMode(Standard_True);
    if (reader.ReadFile(work.m_fileName.c_str()) != IFSelect_RetDone || work.isCancelled())
        return false;
    return reader.Transfer(work.m_document, range) && !work.isCancelled();
}

void WorkThread::readDocument()
{
    m_failed = 1;
    m_options.recomputeMeshToleranceMM();
    m_importer.reset(new RecursiveImporter(m_options, m_metric, this));
    m_document = new TDocStd_Document(m_kind == CadKind::Step ? "STEP" : "IGES");
    // The readers scale into the document's unit; without one the IGES
    // reader delivers metres.
    XCAFDoc_DocumentTool::SetLengthUnit(m_document, 1.0, UnitsMethods_LengthUnit_Millimeter);

    Message_ProgressScope scope(m_progressIndicator->Start(), "Reading", 100);
    Message_ProgressRange const reading = scope.Next(50);
    bool read = false;
    if (m_kind == CadKind::Step) {
        STEPCAFControl_Reader reader;
        read = readAndTransfer(reader, *this, reading);
    } else {
        IGESCAFControl_Reader reader;
        read = readAndTransfer(reader, *this, reading);
    }
    if (!read)
        return;
    TDF_Label const main = m_document->Main();
    m_importer->importLabel(main, TopLoc_Location(), false, 1);
    if (isCancelled())
        return;
    m_importer->importLabel(main, TopLoc_Location(), false, 0);
    if (isCancelled())
        return;
    if (m_options.m_sewAfterImport)
        m_importer->sewAndImport(main);
    if (!isCancelled())
        m_failed = 0;
}

void WorkThread::run()
{
    try {
        readDocument();
    } catch (...) {
        // Open CASCADE's failures are no std::exception; any failure
        // abandons the import.
        m_failed = 1;
    }
    m_progressData->setProgress(exchange::ProgressData::kFinished);
}

std::atomic<bool> g_importRunning{false};

}  // namespace

int importCadFile(boost::shared_ptr<component::Project> const& project, std::string const& fileName, CadKind kind,
                  IgesImportDialog const& options, ProgressWaiter const& wait)
{
    bool expected = false;
    if (!project || !g_importRunning.compare_exchange_strong(expected, true))
        return 1;
    struct Release {
        ~Release() { g_importRunning = false; }
    } release;

    boost::shared_ptr<WorkThread> work = boost::make_shared<WorkThread>(fileName, kind, options);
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
        return 1;
    }
    // The worker has ended: the components join the project here, on the
    // caller's thread.
    try {
        addImportedShapes(*project, work->m_importer->getShapes());
    } catch (...) {
        project->abortTransaction();
        throw;
    }
    project->endTransaction(true);
    return 0;
}

}  // namespace shapebridge
