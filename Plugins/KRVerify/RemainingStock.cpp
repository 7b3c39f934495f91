#include "Plugins/KRVerify/RemainingStock.h"

#include "Plugins/KRVerify/MWVerifyState.h"
#include "Plugins/KRVerify/VerifySetup.h"
#include "Plugins/KRVerify/VerifyWorker.h"

#include "Client/CorvaneUniversalClientView.h"
#include "Client/PluginInterface.h"
#include "Client/RenderCallBack.h"
#include "Common/Util/ParamNames.h"
#include "Exchange/StlReader.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/make_shared.hpp>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include <fstream>

namespace krverify {

namespace {

// Nothing of the run is drawn: the view shows neither the simulation nor
// the project meanwhile.
class NoDrawing : public KRXRenderCallBack {
public:
    int render() override { return 0; }
};

void holdViewDrawing()
{
    if (CCorvaneUniversalClientView* view = selectComponent()) {
        view->setRenderCallback(boost::make_shared<NoDrawing>());
        view->setRenderFrequency(20);
    }
}

}  // namespace

void MWRemainingStockProgressData::updateProgress()
{
    boost::shared_ptr<MWVerifyState> state = peekMWVerifyState();
    int const total = state ? state->totalRecordCount : 0;
    // A run that ended early (stopped, or a fatal error that dropped the
    // state) counts no records any more: the dialog ends with it.
    if (total <= 0) {
        setProgress(kFinished);
        return;
    }
    double f = static_cast<double>(state->recordNumber) / static_cast<double>(total);
    if (f > 0.9999)
        f = kFinished;
    setProgress(f == kFinished ? kFinished : f * 100.0);
    util::Parameterized texts;
    texts.setParam(util::paramNames::ProgressComputingRemainingStock, f);
    setTexts(texts);
}

void MWRemainingStockProgressData::cancel()
{
    postVerifyCommand(Stop);
    setProgress(kCancelled);
}

int getMWRemainingStockData(boost::shared_ptr<component::Project> const& project, MWRemainingStockData& request)
{
    if (!request.mesh || request.mesh->vertices.empty())
        return 1;
    // Without operations there is nothing to cut: the stock stays as it is.
    if (request.operationIds.empty())
        return 0;
    boost::shared_ptr<MWVerifyState> state = getMWVerifyState();
    state->operationIds = request.operationIds;
    state->remainingStockMesh = request.mesh;
    state->toolOffset = request.tolerance;
    int const r = setUpVerification(*state, project, kModePlay, request.tolerance / 2, request.tolerance / 2);
    if (r != 0)
        return r;
    if (!state->simulation) {
        // The set-up ended through a fatal error (said already): there is no
        // remaining stock to give, as after a cancel.
        state->remainingStockMesh.reset();
        request.mesh.reset();
        return 0;
    }
    holdViewDrawing();
    state->remainingStockMesh.reset();
    state->stopOnExceededMrr = 0;
    state->stopOnOperationChange = 0;
    state->stopOnCollision = 0;
    state->loopSimulation = 0;

    bool const busy = wxTheApp && wxTheApp->IsGUI();
    if (busy)
        wxBeginBusyCursor();
    postVerifyCommand(BeginRun);
    postVerifyCommand(Play);
    postVerifyCommand(WriteRemainingStock);
    verificationActive = true;
    state->workerThread = startVerifyWorker();

    boost::shared_ptr<exchange::ProgressData> progress = boost::make_shared<MWRemainingStockProgressData>();
    progress->setJobId(0);
    CorvaneResources::displayProgressDialog(progress);
    if (state->workerThread && state->workerThread->joinable())
        state->workerThread->join();
    request.mesh = state->remainingStockMesh;
    state->remainingStockMesh.reset();
    if (busy)
        wxEndBusyCursor();
    return 0;
}

int getMWRemainingStockCLSF(std::string const& stockPath, std::string const&, std::string const&, double, double)
{
    std::ifstream in(stockPath, std::ios::binary);
    exchange::StlMeshPtr mesh;
    if (!exchange::readBinarySTL(in, mesh)) {
        in.clear();
        in.seekg(0);
        exchange::readAsciiSTL(in, mesh);
    }
    return 1;
}

}  // namespace krverify
