/*
 * Holds a menu as a tree, fills it from a frame's template and from plug-in paths, and turns it
 * into nested lists for display. parseMenuPath yields the steps that mergePath follows down from
 * the root; filterForSelection prunes the tree, and build reads it without changing it. Vertices
 * are plain indices: addChild appends, so a child's number is higher than its parent's, and
 * removeItem shifts later numbers down without changing their order. The backward loops in
 * filterForSelection depend on that. Vertex numbers kept by a caller go stale after a removal.
 */
#include "Client/MenuGraph.h"

#include <boost/graph/adjacency_list.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace plugin {

// vecS out-edge lists keep children in attachment order; vertex 0 is the
// root; removing a vertex renumbers the later ones.
struct MenuGraph::Impl {
    // Edges are stored at both ends, so clear_vertex finds the edge from the parent without
    // scanning the whole graph.
    typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS, MenuItem> Graph;
    Graph m_graph;
};

namespace {

// Leading blanks and a sign are accepted and trailing text is ignored: "200abc" gives 200, "abc"
// gives 0.
int readPosition(std::string const& text)
{
    char const* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't reset it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    long value = std::strtol(begin, &end, 10);
    if (end == begin)
        return 0;
    // Clamps instead of wrapping. Where long is wider than int, "3000000000" parses without ERANGE
    // and is caught by the second test, giving INT_MAX.
    if (errno == ERANGE || value > INT_MAX)
        return value < 0 ? INT_MIN : INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

std::string withoutFirstAmpersand(std::string name)
{
    std::string::size_type pos = name.find('&');
    if (pos != std::string::npos)
        name.erase(pos, 1);
    return name;
}

}  // namespace

std::vector<MenuPathStep> parseMenuPath(std::string const& path)
{
    if (path.empty())
        throw std::invalid_argument("empty menu path");
    // '|' is plain ASCII and never part of a UTF-8 sequence.
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type bar = path.find('|', start);
        // The last part runs to the end of the string, so a trailing bar adds an empty part:
        // "Tools|" becomes "Tools" and "", which reads as position 0.
        parts.push_back(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // "Tools|400|Mill" splits into three parts and is rejected here; the loop below can then read
    // parts[i + 1] without a range check.
    if (parts.size() % 2 != 0)
        throw std::invalid_argument("menu path \"" + path + "\" has a name without its position");
    std::vector<MenuPathStep> steps;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        MenuPathStep step;
        step.m_name = parts[i];
        step.m_position = readPosition(parts[i + 1]);
        steps.push_back(step);
    }
    return steps;
}

MenuGraph::MenuGraph(Kind kind) : m_kind(kind), m_pImpl(new Impl)
{
    // The root is a default item that only anchors the top level. getNumItems counts it, so a new
    // graph reports 1.
    boost::add_vertex(MenuItem(), m_pImpl->m_graph);
}

// Copies the whole tree, so the two graphs share no items and vertex numbers mean the same in
// both.
MenuGraph::MenuGraph(MenuGraph const& other) : m_kind(other.m_kind), m_pImpl(new Impl(*other.m_pImpl)) {}

MenuGraph& MenuGraph::operator=(MenuGraph const& other)
{
    if (this != &other) {
        m_kind = other.m_kind;
        m_pImpl.reset(new Impl(*other.m_pImpl));
    }
    return *this;
}

// Defined where Impl is complete, because unique_ptr needs the full type to delete it.
MenuGraph::~MenuGraph() = default;

std::size_t MenuGraph::getNumItems() const
{
    return boost::num_vertices(m_pImpl->m_graph);
}

// The reference lasts only until the next addChild or removeItem, since both can move the items in
// the vertex vector.
MenuItem& MenuGraph::getItem(Vertex v)
{
    if (v >= getNumItems())
        throw std::out_of_range("menu item out of range");
    return m_pImpl->m_graph[v];
}

MenuItem const& MenuGraph::getItem(Vertex v) const
{
    if (v >= getNumItems())
        throw std::out_of_range("menu item out of range");
    return m_pImpl->m_graph[v];
}

// The caller must pass an existing vertex, as the range isn't checked here. The result is a copy,
// so the graph may change while a caller walks it.
std::vector<MenuGraph::Vertex> MenuGraph::getChildren(Vertex v) const
{
    std::vector<Vertex> children;
    for (auto range = boost::out_edges(v, m_pImpl->m_graph); range.first != range.second; ++range.first)
        children.push_back(boost::target(*range.first, m_pImpl->m_graph));
    return children;
}

MenuGraph::Vertex MenuGraph::addChild(Vertex parent, MenuItem const& item)
{
    if (parent >= getNumItems())
        throw std::out_of_range("menu item out of range");
    Vertex child = boost::add_vertex(item, m_pImpl->m_graph);
    boost::add_edge(parent, child, m_pImpl->m_graph);
    return child;
}

void MenuGraph::removeItem(Vertex v)
{
    if (v == getRoot() || v >= getNumItems())
        throw std::out_of_range("cannot remove this menu item");
    // The list grows while it is scanned, which collects the subtree level by level. If 1 has the
    // children 3 and 4, removing 1 gathers 1, 3, 4 and deletes 4, 3, 1; the old vertex 2 then
    // becomes 1.
    std::vector<Vertex> doomed{v};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (Vertex child : getChildren(doomed[i]))
            doomed.push_back(child);
    // Highest first, so that the numbers still to remove stay valid.
    std::sort(doomed.rbegin(), doomed.rend());
    for (Vertex d : doomed) {
        // remove_vertex expects a vertex without edges, so the edges must go first.
        boost::clear_vertex(d, m_pImpl->m_graph);
        boost::remove_vertex(d, m_pImpl->m_graph);
    }
}

void MenuGraph::copyFromMenu(std::vector<MenuTemplateItem> const& menu)
{
    std::function<void(Vertex, std::vector<MenuTemplateItem> const&)> copyLevel =
        [&](Vertex parent, std::vector<MenuTemplateItem> const& items) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                MenuItem item;
                item.m_name = items[i].m_name;
                item.m_commandId = items[i].m_commandId;
                item.m_position = int(i);
                Vertex v = addChild(parent, item);
                copyLevel(v, items[i].m_children);
            }
        };
    std::vector<Vertex> before = getChildren(getRoot());
    copyLevel(getRoot(), menu);
    std::vector<Vertex> after = getChildren(getRoot());
    // Only a call that added a top-level item changes a position; an empty template leaves the
    // existing last item alone. File, Edit, Help get 0, 1 and INT_MAX, so a plug-in item at 400
    // sorts between Edit and Help.
    if (after.size() > before.size())
        getItem(after.back()).m_position = INT_MAX;
}

MenuGraph::Vertex MenuGraph::mergePath(std::vector<MenuPathStep> const& path)
{
    if (path.empty())
        throw std::invalid_argument("empty menu path");
    Vertex current = getRoot();
    for (MenuPathStep const& step : path) {
        bool found = false;
        for (Vertex child : getChildren(current)) {
            std::string const& name = getItem(child).m_name;
            // Only the stored name loses its ampersand: the step "Edit" matches a stored "&Edit",
            // but the step "&Edit" doesn't match a stored "Edit".
            if (name == step.m_name || (m_kind == MainMenu && withoutFirstAmpersand(name) == step.m_name)) {
                current = child;
                found = true;
                break;
            }
        }
        if (!found) {
            MenuItem item;
            item.m_name = step.m_name;
            item.m_position = step.m_position;
            current = addChild(current, item);
        }
    }
    return current;
}

void MenuGraph::filterForSelection(ComponentList const& selected)
{
    // Last to first: a removed subtree only holds vertices after its root.
    for (Vertex v = getNumItems(); v-- > 1;) {
        if (v >= getNumItems())
            continue;
        PluginFilterProcedure filter = getItem(v).m_filterProcedure;
        if (!filter)
            continue;
        // Stays false if the filter throws, so a failing filter removes its item just as a
        // rejection does.
        bool offered = false;
        try {
            offered = filter(&selected);
        } catch (std::exception const& e) {
            std::cerr << "context menu filter of \"" << getItem(v).m_name << "\" failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "context menu filter of \"" << getItem(v).m_name << "\" failed\n";
        }
        if (!offered)
            removeItem(v);
    }
    for (bool removed = true; removed;) {
        removed = false;
        // Going backward visits children before their parent, so a submenu whose last child has
        // just been removed is seen as empty when its turn comes.
        for (Vertex v = getNumItems(); v-- > 1;) {
            MenuItem const& item = getItem(v);
            if (!item.m_procedure && boost::out_degree(v, m_pImpl->m_graph) == 0) {
                removeItem(v);
                removed = true;
            }
        }
    }
}

std::vector<BuiltMenuItem> MenuGraph::build(int firstId, BindCallback const& bind) const
{
    int nextId = firstId;
    std::function<std::vector<BuiltMenuItem>(Vertex)> buildLevel = [&](Vertex parent) {
        std::vector<Vertex> children = getChildren(parent);
        // The sort is stable, so siblings with equal positions keep the order in which they were
        // attached.
        std::stable_sort(children.begin(), children.end(), [&](Vertex a, Vertex b) {
            return getItem(a).m_position < getItem(b).m_position;
        });
        std::vector<BuiltMenuItem> result;
        for (Vertex child : children) {
            MenuItem const& item = getItem(child);
            BuiltMenuItem built;
            built.m_name = item.m_name;
            // Children take precedence over a procedure: an item with both becomes a popup and is
            // neither numbered nor bound.
            if (boost::out_degree(child, m_pImpl->m_graph) > 0) {
                built.m_kind = BuiltMenuItem::Popup;
                built.m_children = buildLevel(child);
            } else if (item.m_name.empty()) {
                built.m_kind = BuiltMenuItem::Separator;
            } else if (item.m_procedure) {
                // Only bound commands use up a number. With firstId 1000, a command, a separator
                // and a popup holding one command give 1000 to the first and 1001 to the one
                // inside the popup.
                built.m_commandId = nextId++;
                built.m_icon = item.m_icon;
                if (bind)
                    bind(built.m_commandId, item);
            } else {
                // Items of the frame's own menu keep their handlers; a plug-in
                // item whose export was missing shows inert with id 0.
                built.m_commandId = item.m_commandId;
            }
            result.push_back(built);
        }
        return result;
    };
    return buildLevel(getRoot());
}

}  // namespace plugin
