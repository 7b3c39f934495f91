// Fakes shared by the host's tests.
#pragma once

#include "Client/ApplicationCore.h"
#include "Client/MenuGraph.h"
#include "Client/MessageSink.h"
#include "Client/PluginInterface.h"
#include "Client/ProjectFile.h"
#include "Component/AxesComponent.h"
#include "Component/LayerComponent.h"
#include "Component/Project.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// The bytes of a project file of two layers and a coordinate system whose
// kind this program does not know: reading it leaves out one of its three
// component entries.
inline std::string projectFileWithUnknownEntry()
{
    auto project = boost::make_shared<component::Project>();
    project->addComponent(boost::make_shared<component::LayerComponent>());
    project->addComponent(boost::make_shared<component::LayerComponent>());
    project->addComponent(boost::make_shared<component::AxesComponent>());
    std::ostringstream out;
    client::ProjectFile::write(out, project, client::ProjectFileThumbnail());
    std::string bytes = out.str();
    std::size_t key = bytes.find("component::AxesComponent");
    EXPECT_NE(key, std::string::npos);
    if (key != std::string::npos)
        bytes[key + 23] = 'X';
    return bytes;
}

// A new project saved by the document as dir/part.krxc; its path.
inline std::string writeNewProjectFile(std::filesystem::path const& dir)
{
    client::ApplicationCore core;
    EXPECT_TRUE(core.newDocument());
    std::string path = (dir / "part.krxc").string();
    std::string error;
    EXPECT_TRUE(core.saveDocument(path, &error)) << error;
    return path;
}

// The menu template of the frame: File, Edit, View and Help.
inline std::vector<plugin::MenuTemplateItem> frameMenu()
{
    auto item = [](std::string name, int id, std::vector<plugin::MenuTemplateItem> children = {}) {
        plugin::MenuTemplateItem t;
        t.m_name = name;
        t.m_commandId = id;
        t.m_children = children;
        return t;
    };
    return {item("&File", 0, {item("&New\tCtrl+N", 57600), item("", 0), item("E&xit", 57665)}),
            item("&Edit", 0, {item("&Undo\tCtrl+Z", 57643)}),
            item("&View", 0, {item("S&haded", 32775)}),
            item("&Help", 0, {item("&About Corvane Quarix...", 57664)})};
}

// "name=id" for commands, "-" for separators, "name[...]" for popups.
inline std::string renderMenu(std::vector<plugin::BuiltMenuItem> const& items)
{
    std::ostringstream text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            text << ',';
        plugin::BuiltMenuItem const& item = items[i];
        if (item.m_kind == plugin::BuiltMenuItem::Separator)
            text << '-';
        else if (item.m_kind == plugin::BuiltMenuItem::Popup)
            text << item.m_name << '[' << renderMenu(item.m_children) << ']';
        else
            text << item.m_name << '=' << item.m_commandId;
    }
    return text.str();
}

struct RecordedMessage {
    MessageSink::Kind m_kind;
    std::string m_caption;
    std::string m_text;
};

// Collects messages while it is the process's sink.
class RecordingSink : public MessageSink {
public:
    RecordingSink() : m_pPrevious(setMessageSink(this)) {}
    ~RecordingSink() override { setMessageSink(m_pPrevious); }
    void showMessage(Kind kind, std::string const& caption, std::string const& text) override
    {
        m_messages.push_back(RecordedMessage{kind, caption, text});
    }

    std::vector<RecordedMessage> m_messages;

private:
    MessageSink* m_pPrevious;
};

// The project is only passed along by the host: any address will do.
inline plugin::ProjectPtr makeFakeProject()
{
    static int storage[4];
    static int next = 0;
    // The aliasing form owns nothing and never looks into the object; the
    // owning form would, in a program where Project is a complete type.
    return plugin::ProjectPtr(boost::shared_ptr<void>(), reinterpret_cast<component::Project*>(&storage[next++ % 4]));
}
