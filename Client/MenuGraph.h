// Menu items as a tree: the main menu copied from the frame plus what the
// plug-ins add, and the context menu the plug-ins fill. Plug-ins place items
// by paths of name and position pairs ("Toolpaths|400|Corvane 2-Axis|200");
// the real menu is rebuilt from the tree, ordered by position, with the
// bound items numbered in display order. Toolkit-free: the frame renders
// the built menu.
#pragma once

#include "Client/PluginInterface.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plugin {

struct MenuItem {
    // Menu text with '&' before the access key; empty is a separator.
    std::string m_name;
    std::string m_helpText;
    // Ordering key among siblings, ascending.
    int m_position = 100;
    // Identifier of an item copied from the frame's menu.
    int m_commandId = 0;
    PluginProcedure m_procedure = nullptr;
    PluginUpdateProcedure m_updateProcedure = nullptr;
    PluginFilterProcedure m_filterProcedure = nullptr;
    // The plug-in's picture of the command (see PluginIconProcedure).
    std::string m_icon;
};

// A menu as the frame holds it: copied into the graph before plug-ins load.
struct MenuTemplateItem {
    std::string m_name;
    int m_commandId = 0;
    std::vector<MenuTemplateItem> m_children;
};

// A rebuilt menu, for the frame or the view to render.
struct BuiltMenuItem {
    enum Kind { Command, Separator, Popup };
    Kind m_kind = Command;
    std::string m_name;
    int m_commandId = 0;
    // A plug-in command's picture, empty for none.
    std::string m_icon;
    std::vector<BuiltMenuItem> m_children;
};

struct MenuPathStep {
    std::string m_name;
    int m_position = 0;
};

// Splits a '|'-separated path into name and position pairs. A position is
// the decimal integer at the start of its part (0 without digits). Throws
// std::invalid_argument for an empty path or a name without its position.
std::vector<MenuPathStep> parseMenuPath(std::string const& path);

class MenuGraph {
public:
    enum Kind { MainMenu, ContextMenu };
    typedef std::size_t Vertex;
    // Called for every bound item of a rebuild, with its new identifier.
    typedef std::function<void(int commandId, MenuItem const& item)> BindCallback;

    explicit MenuGraph(Kind kind);
    MenuGraph(MenuGraph const& other);
    MenuGraph& operator=(MenuGraph const& other);
    ~MenuGraph();

    Kind getKind() const { return m_kind; }
    static Vertex getRoot() { return 0; }
    std::size_t getNumItems() const;
    MenuItem& getItem(Vertex v);
    MenuItem const& getItem(Vertex v) const;
    // In the order they were attached.
    std::vector<Vertex> getChildren(Vertex v) const;
    Vertex addChild(Vertex parent, MenuItem const& item);
    // Removes the item with everything below it; later vertices renumber.
    void removeItem(Vertex v);

    // Adds the frame's menu under the root, positions by index; the last
    // top-level item (Help) is moved to the largest position so that it
    // stays last whatever plug-ins add.
    void copyFromMenu(std::vector<MenuTemplateItem> const& menu);

    // Finds or adds the items of the path and returns the last one. An
    // existing item keeps its position: the first registration of a
    // submenu fixes it. In the main menu "Edit" also finds "&Edit".
    Vertex mergePath(std::vector<MenuPathStep> const& path);

    // Context menu: removes every item whose filter rejects the selection
    // (with what is below it), then every item left with neither children
    // nor a procedure, so that emptied submenus disappear.
    void filterForSelection(ComponentList const& selected);

    // The menu in display order; bound items get identifiers from firstId on,
    // depth first, and are handed to bind.
    std::vector<BuiltMenuItem> build(int firstId, BindCallback const& bind) const;

private:
    struct Impl;
    Kind m_kind;
    std::unique_ptr<Impl> m_pImpl;
};

}  // namespace plugin
