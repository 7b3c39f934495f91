/*
 * Checks how menu paths become a tree of entries and how that tree becomes a numbered menu. A path
 * string is parsed into steps of name and position, merged into the graph, and the vertex it ends
 * at is given a procedure and perhaps a filter. Building then walks the tree in display order and
 * hands out command ids, and the result is compared as one line of text. Filtering removes entries
 * from the graph it is called on, so it is done on a copy.
 */
#include "Client/MenuGraph.h"
#include "Client/tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <stdexcept>

using namespace plugin;

namespace {

// Its address is what counts: an entry with a procedure gets a command id from build(), and the
// callback compares the pointer.
int procA(ProjectPtr*) { return 0; }
bool acceptAll(ComponentList const*) { return true; }
bool rejectAll(ComponentList const*) { return false; }
// Dereferences without a null test, so an empty selection has to arrive as an empty list.
bool acceptSelection(ComponentList const* selected) { return !selected->empty(); }
bool throwingFilter(ComponentList const*) { throw std::runtime_error("filter failed"); }

// "name=id" for commands, "-" for separators, "name[...]" for popups.
std::string render(std::vector<BuiltMenuItem> const& items)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            text << ',';
        BuiltMenuItem const& item = items[i];
        if (item.m_kind == BuiltMenuItem::Separator)
            text << '-';
        else if (item.m_kind == BuiltMenuItem::Popup)
            text << item.m_name << '[' << render(item.m_children) << ']';
        else
            text << item.m_name << '=' << item.m_commandId;
    }
    return text.str();
}

// Binds the last step of the path; popups created on the way get no procedure. Binding the same
// path again overwrites both the procedure and the filter.
MenuGraph::Vertex bindPath(MenuGraph& menu, std::string const& path, PluginFilterProcedure filter = nullptr)
{
    MenuGraph::Vertex v = menu.mergePath(parseMenuPath(path));
    menu.getItem(v).m_procedure = &procA;
    menu.getItem(v).m_filterProcedure = filter;
    return v;
}

}  // namespace

TEST(MenuPath, PairsOfNameAndPosition)
{
    struct Case {
        char const* path;
        char const* expected;  // "name:position;..." or null when refused
    };
    // A position is read up to the first character that is not part of a number: "12abc" gives 12
    // and "x" gives 0. Too large a number is held at 2147483647. An empty name is accepted, but a
    // name without a position is refused.
    Case const cases[] = {
        {"Toolpaths|400|Corvane 2-Axis|200", "Toolpaths:400;Corvane 2-Axis:200;"},
        {"Edit|100", "Edit:100;"},
        {"A|x", "A:0;"},
        {"A|12abc|B|-3", "A:12;B:-3;"},
        {"A|99999999999", "A:2147483647;"},
        {"|5", ":5;"},
        {"Caf\xc3\xa9|7", "Caf\xc3\xa9:7;"},
        {"", nullptr},
        {"A", nullptr},
        {"A|1|B", nullptr},
        {"Toolpaths|400|", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        if (!c.expected) {
            EXPECT_THROW(parseMenuPath(c.path), std::invalid_argument);
            continue;
        }
        std::string text;
        for (MenuPathStep const& step : parseMenuPath(c.path))
            text += step.m_name + ":" + std::to_string(step.m_position) + ";";
        EXPECT_EQ(c.expected, text);
    }
}

TEST(MenuGraph, MainMenuMergesAndNumbersInDisplayOrder)
{
    MenuGraph menu(MenuGraph::MainMenu);
    menu.copyFromMenu(frameMenu());
    bindPath(menu, "Toolpaths|400|Corvane 2-Axis|200");
    bindPath(menu, "Edit|100|Layers...|200");               // joins "&Edit" at its place
    bindPath(menu, "Toolpaths|500|Corvane 3-Axis|100");     // Toolpaths stays at 400
    bindPath(menu, "Machining|150|Run|100");
    bindPath(menu, "Probing|150|Probe|100");                // same position: registration order
    bindPath(menu, "Late|1000|Last plug-in menu|1");
    menu.mergePath(parseMenuPath("Toolpaths|400|Inert|900"));  // no procedure: inert, id 0

    int calls = 0;
    std::vector<int> bound;
    // Ids follow display order, not registration: "Corvane 2-Axis" is bound first but gets 22005,
    // because "Corvane 3-Axis" has position 100 against its 200. Template commands keep their own
    // ids and do not reach the callback, which leaves six calls.
    std::vector<BuiltMenuItem> built = menu.build(22001, [&](int id, MenuItem const& item) {
        ++calls;
        bound.push_back(id);
        EXPECT_EQ(&procA, item.m_procedure);
    });
    EXPECT_EQ("&File[&New\tCtrl+N=57600,-,E&xit=57665],"
              "&Edit[&Undo\tCtrl+Z=57643,Layers...=22001],"
              "&View[S&haded=32775],"
              "Machining[Run=22002],"
              "Probing[Probe=22003],"
              "Toolpaths[Corvane 3-Axis=22004,Corvane 2-Axis=22005,Inert=0],"
              "Late[Last plug-in menu=22006],"
              "&Help[&About Corvane Quarix...=57664]",
              render(built));
    EXPECT_EQ(6, calls);
    EXPECT_EQ((std::vector<int>{22001, 22002, 22003, 22004, 22005, 22006}), bound);
}

TEST(MenuGraph, SecondRegistrationRebindsAndHelpStaysLast)
{
    MenuGraph menu(MenuGraph::MainMenu);
    menu.copyFromMenu(frameMenu());
    MenuGraph::Vertex first = bindPath(menu, "Help|5|Manual|1");  // "&Help" found, keeps its place
    MenuGraph::Vertex second = menu.mergePath(parseMenuPath("Help|5|Manual|1"));
    EXPECT_EQ(first, second);
    // Vertex 0 is the root. Help keeps its INT_MAX position although the path asked for 5, so
    // ordinary menus sort before it.
    EXPECT_EQ(INT_MAX, menu.getItem(menu.getChildren(0).back()).m_position);
    bindPath(menu, "Zzz|2147483647|Item|1");  // equal position, attached later: after Help
    std::vector<BuiltMenuItem> built = menu.build(22001, nullptr);
    ASSERT_EQ(5u, built.size());
    EXPECT_EQ("&Help", built[3].m_name);
    EXPECT_EQ("&About Corvane Quarix...=57664,Manual=22001", render(built[3].m_children));
}

TEST(MenuGraph, ContextMenuMatchesNamesExactly)
{
    MenuGraph menu(MenuGraph::ContextMenu);
    MenuItem edit;
    edit.m_name = "&Edit";
    menu.addChild(0, edit);
    menu.mergePath(parseMenuPath("Edit|1|Item|1"));
    // Here "Edit" does not match "&Edit", so a second entry appears; the main menu ignores the
    // ampersand.
    EXPECT_EQ(2u, menu.getChildren(0).size());
}

TEST(MenuGraph, ContextFilterHidesEntriesAndEmptiedSubmenus)
{
    MenuGraph menu(MenuGraph::ContextMenu);
    bindPath(menu, "Always|50");
    bindPath(menu, "Selection|100|Needs selection|100", &acceptSelection);
    bindPath(menu, "Selection|100|Never|200", &rejectAll);
    // Both entries below Deep are rejected, which empties Deep and then Group, so neither popup is
    // shown.
    bindPath(menu, "Group|60|Deep|1|Never|1", &rejectAll);
    bindPath(menu, "Group|60|Deep|1|Also never|2", &rejectAll);
    bindPath(menu, "Accepted|70", &acceptAll);
    // A filter that throws hides its entry; the exception does not leave filterForSelection().
    bindPath(menu, "Broken|80", &throwingFilter);
    // Without a procedure an entry is left out here, whereas the main menu shows it with id 0.
    menu.mergePath(parseMenuPath("Missing export|90"));

    std::vector<BuiltMenuItem> none;
    {
        MenuGraph copy(menu);
        copy.filterForSelection(ComponentList());
        none = copy.build(23101, nullptr);
    }
    EXPECT_EQ("Always=23101,Accepted=23102", render(none));

    // One default element is enough, as the filters look at no more than whether the list is
    // empty.
    ComponentList selected(1);
    MenuGraph copy(menu);
    copy.filterForSelection(selected);
    EXPECT_EQ("Always=23101,Accepted=23102,Selection[Needs selection=23103]", render(copy.build(23101, nullptr)));
    // The original keeps every entry for the next opening.
    EXPECT_EQ(12u, menu.getNumItems());
}

TEST(MenuGraph, RemovingRenumbersLaterItems)
{
    MenuGraph menu(MenuGraph::ContextMenu);
    MenuGraph::Vertex a = bindPath(menu, "A|1|A1|1");
    bindPath(menu, "B|2");
    // Vertices are the root 0, A 1, A1 2 and B 3. Removing A takes A1 with it, so B moves from 3
    // to 1 and a vertex kept from before no longer names the same item.
    menu.removeItem(menu.getChildren(0)[0]);
    ASSERT_EQ(2u, menu.getNumItems());
    EXPECT_EQ("B", menu.getItem(1).m_name);
    EXPECT_THROW(menu.getItem(a + 1), std::out_of_range);
    // The root cannot be removed.
    EXPECT_THROW(menu.removeItem(0), std::out_of_range);
}
