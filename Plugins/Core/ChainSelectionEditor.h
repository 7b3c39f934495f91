// Chaining in the view: the editor that turns clicks on curves into chain
// steps and the modeless "Chaining Manager" beside it. Neither outlives the
// other: closing the dialog pops the editor, and the editor's close
// destroys the dialog.
#pragma once

#include "Client/SelectionEditors.h"
#include "Component/ComponentFilter.h"
#include "Component/ComponentId.h"
#include "Plugins/Core/ChainSelection.h"

#include <boost/function.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <wx/dialog.h>

#include <vector>

class wxButton;
class wxRadioButton;
class wxStaticText;

namespace krxcore {

// Called once with the chains the selection ends with.
typedef boost::function<void(std::vector<component::ComponentId> const&)> ChainsSelectedCallback;

// Curves and chains only.
class SelectChainsFilter : public component::ComponentFilter {
public:
    bool matches(boost::shared_ptr<component::Component> const& component) const override;
};

class SelectChainsMultipleSelectionEditor;

class SelectCurveChainsDialog : public wxDialog {
public:
    explicit SelectCurveChainsDialog(boost::shared_ptr<component::Project> project);
    ~SelectCurveChainsDialog() override;
    // Makes the window and ties it to the active chain selection editor.
    bool CreateWindow();
    // Pops the editor before the window goes.
    bool Destroy() override;

    ChainingMode getMode() const;
    // "Finished Chaining": asks before an open chain is discarded.
    void finishChaining();
    void reverseDirection();
    void backUpOneStep();
    void refresh();

private:
    SelectChainsMultipleSelectionEditor* activeChainEditor() const;

    boost::shared_ptr<component::Project> m_pProject;
    boost::signals2::scoped_connection m_modification;
    wxRadioButton* m_planar = nullptr;
    wxRadioButton* m_material = nullptr;
    wxStaticText* m_progress = nullptr;
    wxButton* m_backUp = nullptr;
    bool m_bEnding = false;
};

class SelectChainsMultipleSelectionEditor : public editor::MultipleSelectionEditor {
public:
    SelectChainsMultipleSelectionEditor(SelectCurveChainsDialog* dialog, boost::shared_ptr<component::Project> project,
                                        std::vector<component::ComponentId> initialIds, wxWindow* caller,
                                        ChainsSelectedCallback callback);
    ~SelectChainsMultipleSelectionEditor() override;
    void OnInit() override;
    void OnClose() override;
    void OnLButtonDown(unsigned flags, wxPoint point) override;
    void OnLButtonDblClk(unsigned flags, wxPoint point) override { OnLButtonDown(flags, point); }
    bool OnEscKey() override;
    bool OnEnterKey() override;

    ChainSelection& getSelection() { return m_selection; }

private:
    SelectCurveChainsDialog* m_pDialog;
    ChainSelection m_selection;
    boost::signals2::signal<void(std::vector<component::ComponentId> const&)> m_done;
    int m_savedSnapType = -1;
};

// Starts a chain selection beside the view and returns at once; the
// callback gets the chains when it ends. The project's transaction must be
// open; the caller's window is hidden meanwhile.
void selectCurveChains(boost::shared_ptr<component::Project> const& project,
                       std::vector<component::ComponentId> const& initialIds, wxWindow* caller,
                       ChainsSelectedCallback const& callback);

}  // namespace krxcore
