/*
 * Turns each request to disable or enable commands into a KrxRunnable and hands it to
 * runOnUIThread. The runnable carries everything it needs by value, and its run() changes the
 * toolbars first and then the menu. The flag in UIState is set by the caller's thread without
 * waiting for run().
 */
#include "Client/UIState.h"

#include "Client/PluginInterface.h"

namespace {

class DisableCommands : public KrxRunnable {
public:
    DisableCommands(std::set<int> keepToolBars, std::set<int> keepCommands, bool firstPageOnly)
        : m_keepToolBars(std::move(keepToolBars)), m_keepCommands(std::move(keepCommands)),
          m_firstPageOnly(firstPageOnly)
    {
    }
    void run() override
    {
        disableKRXToolbars(&m_keepToolBars, &m_keepCommands, m_firstPageOnly);
        disableKRXMenu();
    }

private:
    // Owned copies: run() passes their addresses on, and the caller's sets may be gone by then.
    std::set<int> m_keepToolBars;
    std::set<int> m_keepCommands;
    bool m_firstPageOnly;
};

class EnableCommands : public KrxRunnable {
public:
    explicit EnableCommands(bool firstPageOnly) : m_firstPageOnly(firstPageOnly) {}
    void run() override
    {
        enableKRXToolbars(m_firstPageOnly);
        enableKRXMenu();
    }

private:
    bool m_firstPageOnly;
};

}  // namespace

void UIState::disableCommands(std::set<int> const* keepToolBars, std::set<int> const* keepCommands,
                              bool firstPageOnly)
{
    // A null set becomes an empty one here, so run() has a set to point to in either case.
    runOnUIThread(boost::shared_ptr<KrxRunnable>(new DisableCommands(
        keepToolBars ? *keepToolBars : std::set<int>(), keepCommands ? *keepCommands : std::set<int>(),
        firstPageOnly)));
    m_commandsEnabled = false;
}

void UIState::enableCommands(bool firstPageOnly)
{
    runOnUIThread(boost::shared_ptr<KrxRunnable>(new EnableCommands(firstPageOnly)));
    m_commandsEnabled = true;
}
