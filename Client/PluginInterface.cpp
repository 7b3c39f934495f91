// Key functions of the shared interfaces: their vtables and type
// information live here only.
#include "Client/PluginInterface.h"

KrxRunnable::~KrxRunnable() = default;

namespace plugin {

CommandUI::~CommandUI() = default;

RegisterToolBarHelper::~RegisterToolBarHelper() = default;

void RegisterToolBarHelper::customize(DynamicToolBar*) {}

void RegisterToolBarHelper::serializeBegin(DynamicToolBar*, ToolBarStateArchive&) {}

void RegisterToolBarHelper::serializeEnd(DynamicToolBar*, ToolBarStateArchive&) {}

LeftPanelPage::~LeftPanelPage() = default;

void LeftPanelPage::onSetActive() {}

}  // namespace plugin
