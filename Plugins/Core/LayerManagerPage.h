// The "Layer Mgr" page of the left panel: the project's layers with their
// visibility, entity counts and descriptions, the active layer in red, and
// the destination list of the move-to-layer command.
#pragma once

#include "Client/PluginInterface.h"
#include "Plugins/Core/LayerListModel.h"

#include <boost/signals2/connection.hpp>

#include <string>

class wxDataViewListCtrl;
class wxDataViewEvent;
class wxPanel;
class wxStaticText;
class wxWindow;

namespace krxcore {

// Ends the move-to-layer mode when it is the active editor.
void popMoveToLayerEditor();

class LayerManagerDialog : public plugin::LeftPanelPage {
public:
    // Starts on the given project and follows the host's project pointer.
    explicit LayerManagerDialog(boost::shared_ptr<component::Project> const& project);
    ~LayerManagerDialog() override;

    std::string getTitle() const override { return "Layer Mgr"; }
    wxWindow* createWindow(wxWindow* parent) override;

    void setProject(boost::shared_ptr<component::Project> const& project);
    // Lists the layers again (also when nothing changed).
    void refresh();

    // The move-to-layer command: the next row chosen receives the
    // selection.
    void beginMoveToLayer();
    void endMoveToLayer(bool unselect);
    bool isMovingToLayer() const { return m_moving; }

    // Commands of the page's buttons.
    void OnCurrentLayer();
    void OnAllVisible(bool visible);
    void OnEmpty();

    LayerListModel& getModel() { return m_model; }
    wxDataViewListCtrl* getGrid() const { return m_pGrid; }
    void setPanelIndex(int index) { m_panelIndex = index; }

private:
    void OnValueChanged(wxDataViewEvent& event);
    void OnSelectionChanged(wxDataViewEvent& event);
    int layerIndexOfRow(int row) const;

    LayerListModel m_model;
    boost::signals2::connection m_projectPtr;
    boost::signals2::connection m_modified;
    bool m_showEmpty = true;
    bool m_skipNextRefresh = false;
    bool m_moving = false;
    bool m_filling = false;
    int m_panelIndex = -1;
    wxPanel* m_pWindow = nullptr;
    wxDataViewListCtrl* m_pGrid = nullptr;
    wxStaticText* m_pPrompt = nullptr;
};

}  // namespace krxcore
