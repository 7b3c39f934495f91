/*
 * Runs the document through new, open, save, undo and batch calls on real files in a temp folder,
 * then compares bytes, messages, path, modified flag and project pointer. A version-2 file is a
 * four-byte version, a four-byte thumbnail size N, N * N * 3 pixel bytes and the archive, and
 * several tests build or cut such files by hand. Fake views, hosts and component kinds force
 * single branches, such as a cancelled prompt or an archive that fails half-way. The upgrader runs
 * as a separate program, steered by environment variables that a test sets before the open and
 * clears afterwards.
 */
#include "Client/tests/DocumentTestSupport.h"

#include "Client/HostServices.h"
#include "Common/Util/PolymorphicPortableArchive.h"
#include "Component/AxesComponent.h"
#include "Component/LayerComponent.h"
#include "Component/Layers.h"
#include "Component/ProjectComponent.h"
#include "Component/Selection.h"
#include "Component/ViewerComponent.h"

#include <boost/make_shared.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>

#include <random>
#include <sstream>

using namespace doctest;
using component::ComponentId;

namespace {

// A view that renders a recognisable thumbnail and records what it saw.
class FakeView : public client::DocumentView {
public:
    void clearGraphics() override { ++m_clears; }
    void setViewerId(ComponentId id) override { m_viewerId = id; }
    void updateView(int hint) override { m_hints.push_back(hint); }
    bool renderThumbnail(int size, std::vector<unsigned char>* rgb) override
    {
        if (!m_canRender)
            return false;
        // Reads the selection at the moment of rendering, from the project the test put in
        // m_pProject. Set that before a save renders through this view; it does not follow the
        // document to another project.
        component::getSelectedComponents(m_pProject, &m_selectedWhileRendering);
        // The cast comes first, so the product is computed in std::size_t and not in int.
        rgb->resize(std::size_t(size) * size * 3);
        // A period of 251 does not divide the 768 bytes of a 256-pixel row, so rows differ and a
        // small shift in the file shows up as a wrong value.
        for (std::size_t i = 0; i < rgb->size(); ++i)
            (*rgb)[i] = static_cast<unsigned char>(i % 251);
        return true;
    }

    bool m_canRender = true;
    int m_clears = 0;
    // Starts at -2 because -1 is what a view receives for a project without a viewer; the start
    // value then proves whether the call came at all.
    ComponentId m_viewerId = -2;
    std::vector<int> m_hints;
    boost::shared_ptr<component::Project> m_pProject;
    std::vector<ComponentId> m_selectedWhileRendering;
};

// A component kind that is not registered for export: saving it through
// its base fails in the middle of the archive.
class UnregisteredComponent : public component::Component {
public:
    LOKI_DEFINE_VISITABLE()
};

// A kind whose reading disagrees with its writing: it saves, but its entry
// never reads back.
class OneWayComponent : public component::Component {
public:
    LOKI_DEFINE_VISITABLE()
    template <class Archive>
    void save(Archive& ar, const unsigned int) const
    {
        // Writes the base part only. Saving therefore succeeds, and the trouble appears only when
        // the entry is read again.
        ar << boost::serialization::make_nvp("Component", boost::serialization::base_object<Component>(*this));
    }
    template <class Archive>
    void load(Archive&, const unsigned int)
    {
        throw std::runtime_error("reads what it never wrote");
    }
    // Sends saving to save and loading to load, which is what lets the two disagree.
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

}  // namespace

// Stands at global scope, between two parts of the unnamed namespace, as the export macro
// requires. Without the registration this kind would already fail while being written, as
// UnregisteredComponent does, and the check on reading back would not be reached.
BOOST_CLASS_EXPORT_GUID(OneWayComponent, "test::OneWayComponent")

namespace {

// Kind name and id of every component, for comparing projects.
std::string describe(boost::shared_ptr<component::Project> const& project)
{
    std::ostringstream text;
    for (auto it = project->getComponentBegin(); it != project->getComponentEnd(); ++it)
        text << it->first << ':' << typeid(*it->second).name() << ';';
    text << "next " << project->getNextId() << " pc " << project->getProjectComponentId();
    return text.str();
}

// The archive part of a version-2 file of project, as the upgrader writes it.
std::string archiveBytesOf(boost::shared_ptr<component::Project> const& project)
{
    std::ostringstream out;
    client::ProjectFile::write(out, project, client::ProjectFileThumbnail());
    // An empty thumbnail is written as N = 0 with no pixels, so the header is 4 + 4 = 8 bytes and
    // the rest is the archive.
    return out.str().substr(8);
}

// Three bytes for each pixel: size 256 gives 196608 bytes, size 2 gives 12.
std::string thumbnailBytes(int size) { return std::string(std::size_t(size) * size * 3, '\x55'); }

}  // namespace

TEST_F(DocumentFixture, NewProjectHoldsOneViewerAndTheLayersUnmodified)
{
    FakeView view;
    m_doc.addView(&view);
    boost::shared_ptr<component::Project> fired;
    // The connection is declared after fired and so ends before it; the lambda never writes to a
    // destroyed pointer.
    boost::signals2::scoped_connection c =
        getProjectPtrChangedSignal()->connect([&](boost::shared_ptr<component::Project> const& p) { fired = p; });
    // Holding the old project keeps its address in use, so the new one cannot get the same address
    // and make the comparison below fail by chance.
    boost::shared_ptr<component::Project> before = project();
    ASSERT_TRUE(m_doc.OnNewDocument());
    EXPECT_NE(project(), before);
    EXPECT_EQ(fired, project());
    auto pc = component::getProjectComponent(project());
    ASSERT_TRUE(pc);
    ASSERT_EQ(pc->getViewerIds().size(), 1u);
    EXPECT_EQ(view.m_viewerId, pc->getViewerIds()[0]);
    std::vector<ComponentId> layers;
    component::getLayerComponentIds(project(), true, &layers);
    EXPECT_EQ(layers.size(), 256u);
    // The first of the 256 layers is the active one in a new project.
    EXPECT_EQ(pc->getActiveLayerId(), layers.front());
    EXPECT_FALSE(project()->canUndo());
    EXPECT_FALSE(m_doc.isModified());
    EXPECT_TRUE(m_doc.getPathName().empty());
    // One update with hint 0 for a new project; opening a file sends hint 1 instead, as the
    // thumbnail test checks.
    EXPECT_EQ(view.m_hints, std::vector<int>{0});
    // The view is local to the test while the document lives on in the fixture, so it has to be
    // taken out before the test ends.
    m_doc.removeView(&view);
}

TEST_F(DocumentFixture, SavedProjectStartsWithVersion2AndOpensAgain)
{
    fs::path file = m_dir / "plan.krxc";
    // With true the saved path becomes the document's own. With false a copy is written and the
    // document keeps its path.
    ASSERT_TRUE(m_doc.DoSave(file.string(), true));
    EXPECT_EQ(m_doc.getPathName(), file.string());
    std::string bytes = readBytes(file);
    ASSERT_GT(bytes.size(), 9u);
    // Without a view there is no thumbnail: N = 0 and the archive at 8.
    EXPECT_EQ(bytes.substr(0, 8), int32Bytes(2) + int32Bytes(0));
    // The first archive byte serves as a marker in these tests: finding it at index 8 shows that
    // nothing lies between the header and the archive.
    EXPECT_EQ(bytes[8], '\x7F');

    std::string saved = describe(project());
    boost::shared_ptr<component::Project> old = project();
    ASSERT_TRUE(m_doc.OnOpenDocument(file.string())) << lastMessage();
    EXPECT_NE(project(), old);
    EXPECT_EQ(describe(project()), saved);
    EXPECT_EQ(component::getProjectComponent(project())->getLayerIds().size(), 256u);
    // A whole file opens without a word: a message or a dropped entry here would mean that saving
    // and reading disagree.
    EXPECT_TRUE(m_sink.m_messages.empty());
    EXPECT_EQ(m_doc.getDroppedEntryCount(), 0u);
}

TEST_F(DocumentFixture, ThumbnailOf256PutsTheArchiveAt196616AndKeepsTheSelection)
{
    FakeView view;
    view.m_pProject = project();
    m_doc.addView(&view);
    // Layers have no model node to carry the selected bit; groups do.
    ComponentId root = component::getProjectComponent(project())->getRootGeomGroupId();
    project()->getComponent(root)->buildModelGNode();
    component::selectComponent(project(), root);
    std::vector<ComponentId> before;
    component::getSelectedComponents(project(), &before);
    // An empty selection would make the comparison after the save pass without proving anything.
    ASSERT_FALSE(before.empty());

    fs::path file = m_dir / "thumb.krxc";
    ASSERT_TRUE(m_doc.DoSave(file.string(), true));
    std::string bytes = readBytes(file);
    // The header takes 8 bytes and the pixels 256 * 256 * 3 = 196608, so the archive begins at
    // index 196616 and the file must reach beyond it.
    ASSERT_GT(bytes.size(), 196617u);
    EXPECT_EQ(bytes.substr(0, 8), int32Bytes(2) + int32Bytes(256));
    // Pixel byte 1000 lies behind the 8 header bytes and holds 1000 - 3 * 251 = 247.
    EXPECT_EQ(static_cast<unsigned char>(bytes[8 + 1000]), 1000 % 251);
    EXPECT_EQ(bytes[196616], '\x7F');

    EXPECT_TRUE(view.m_selectedWhileRendering.empty()) << "the thumbnail shows no selection";
    std::vector<ComponentId> after;
    component::getSelectedComponents(project(), &after);
    // Saving takes the selection away for the picture and has to put back the same ids in the same
    // order.
    EXPECT_EQ(after, before) << "the selection comes back after the save";

    // A view that cannot render writes N = 0.
    view.m_canRender = false;
    ASSERT_TRUE(m_doc.DoSave(file.string(), true));
    // Five bytes from index 4: the size field, now zero, and directly after it the first byte of
    // the archive. The save still succeeds without a picture.
    EXPECT_EQ(readBytes(file).substr(4, 5), int32Bytes(0) + "\x7F");

    ASSERT_TRUE(m_doc.OnOpenDocument(file.string()));
    EXPECT_EQ(view.m_viewerId, component::getProjectComponent(project())->getViewerIds()[0]);
    // Hint 1 marks an opened file, and the view is given the viewer id of the project just read,
    // not of the one it replaced.
    EXPECT_EQ(view.m_hints.back(), 1);
    m_doc.removeView(&view);
}

TEST_F(DocumentFixture, FormatVersionsChooseDirectReadingOrTheUpgrader)
{
    // One archive serves every case below; only the header in front of it changes. Whichever way a
    // file is read, the project must therefore match expected.
    std::string archive = archiveBytesOf(project());
    std::string expected = describe(project());
    std::string log = (m_dir / "upgrader.log").string();
    ::setenv("STANDIN_UPGRADER_LOG", log.c_str(), 1);

    struct Case {
        std::int32_t version;
        std::string header;  // everything before the archive
        bool upgraded;
    };
    // The table covers both edges: 2 and 9999 are read directly, 1 and 10000 go to the upgrader.
    // Versions 0 and -3 go there too, and their header is the version alone, so the archive starts
    // at byte 4 and no thumbnail size may be read from it.
    std::vector<Case> cases{
        {1, int32Bytes(1) + int32Bytes(256) + thumbnailBytes(256), true},
        {0, int32Bytes(0), true},
        {-3, int32Bytes(-3), true},
        {10000, int32Bytes(10000) + int32Bytes(2) + thumbnailBytes(2), true},
        {2, int32Bytes(2) + int32Bytes(256) + thumbnailBytes(256), false},
        {2, int32Bytes(2) + int32Bytes(0), false},
        {9999, int32Bytes(9999) + int32Bytes(1) + thumbnailBytes(1), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + ", header " + std::to_string(c.header.size()));
        // A log left by the case before would hide that the upgrader did not run, or suggest that
        // it did.
        fs::remove(log);
        fs::path file = m_dir / "old.KRXC";
        writeBytes(file, c.header + archive);
        ASSERT_TRUE(m_doc.OnOpenDocument(file.string())) << lastMessage();
        EXPECT_EQ(describe(project()), expected);
        EXPECT_TRUE(m_sink.m_messages.empty());
        if (c.upgraded) {
            // The upgrader got exactly the bytes after the header, in a
            // temporary file of the hand-over folder, and one argument.
            EXPECT_EQ(readBytes(log), archive);
            std::string args = readBytes(log + ".args");
            // rfind from position 0 is a prefix test: the argument must begin with the hand-over
            // folder and the KRXC name part, whatever follows.
            EXPECT_EQ(args.rfind((m_dir / "handover" / "KRXC").string(), 0), 0u) << args;
            EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 1);
        } else {
            // No log means that the upgrader was not started for a version that can be read
            // directly.
            EXPECT_FALSE(fs::exists(log));
        }
        EXPECT_TRUE(fs::is_empty(m_dir / "handover")) << "the temporary file is gone";
    }
    ::unsetenv("STANDIN_UPGRADER_LOG");
}

TEST_F(DocumentFixture, UpgraderFailuresAreErrorsAndLeaveNoTemporaryFile)
{
    std::string archive = archiveBytesOf(project());
    fs::path file = m_dir / "old.krxc";
    // Version 0 sends the file to the upgrader in every case below.
    writeBytes(file, int32Bytes(0) + archive);
    boost::shared_ptr<component::Project> open = project();

    // A non-zero exit, a program that cannot start, a folder where no
    // temporary file can be made, a result that is no archive.
    fs::path garbage = m_dir / "garbage";
    writeBytes(garbage, "not an archive");
    // A regular file used as a parent folder: no file can be made under it, whatever rights the
    // user running the tests has.
    writeBytes(m_dir / "afile", "x");
    struct Case {
        const char* name;
        std::function<void(client::UpgraderSettings&)> setUp;
        std::string message;
    };
    std::vector<Case> cases{
        {"exit 1", [](client::UpgraderSettings&) { ::setenv("STANDIN_UPGRADER_EXIT", "1", 1); },
         "The upgrader could not convert the file (exit code 1)"},
        {"missing program", [&](client::UpgraderSettings& s) { s.programPath = (m_dir / "none").string(); },
         "Unable to create process"},
        {"no temp folder", [&](client::UpgraderSettings& s) { s.tempFolder = (m_dir / "afile" / "sub").string(); },
         "Unable to open temp file"},
        {"bad result", [&](client::UpgraderSettings&) { ::setenv("STANDIN_UPGRADER_RESULT", garbage.c_str(), 1); },
         "Unable to read"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        client::UpgraderSettings settings;
        settings.programPath = CORVANE_TEST_UPGRADER;
        settings.tempFolder = (m_dir / "handover").string();
        int starts = 0, ends = 0;
        // Runs after the working defaults are filled in, so each case breaks one thing only,
        // either in the settings or through the environment.
        c.setUp(settings);
        // A document of its own for each case keeps the broken settings away from m_doc. Its
        // messages still arrive in the fixture's m_sink.
        CCorvaneUniversalClientDoc doc;
        // A local class cannot use the local variables around it, so the counters are reached
        // through pointers.
        struct CountingHost : client::DocumentHost {
            int* s;
            int* e;
            void beginUpgradePrompt() override { ++*s; }
            void endUpgradePrompt() override { ++*e; }
        } host;
        host.s = &starts;
        host.e = &ends;
        doc.setHost(&host);
        doc.setUpgraderSettings(settings);
        ASSERT_TRUE(doc.OnNewDocument());
        boost::shared_ptr<component::Project> before = doc.getProject();
        m_sink.m_messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(file.string()));
        ASSERT_EQ(m_sink.m_messages.size(), 1u);
        EXPECT_EQ(m_sink.m_messages[0].m_kind, MessageSink::Error);
        // Only a part of the text is compared, because the message may carry more around the
        // reason.
        EXPECT_NE(m_sink.m_messages[0].m_text.find(c.message), std::string::npos) << m_sink.m_messages[0].m_text;
        // The file is converted and read before the open project is touched, so a failure leaves
        // the same project object in place.
        EXPECT_EQ(doc.getProject(), before);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(ends, 1) << "the prompt ends on every path";
        EXPECT_TRUE(fs::is_empty(m_dir / "handover"));
        ::unsetenv("STANDIN_UPGRADER_EXIT");
        ::unsetenv("STANDIN_UPGRADER_RESULT");
    }
}

TEST_F(DocumentFixture, DefaultHandOverFolderIsCorvaneTemp)
{
    ::setenv("CORVANE_TEMP", "/some/where", 1);
    // CORVANE_TEMP is taken as it stands, with no subfolder added.
    EXPECT_EQ(client::UpgraderSettings::defaultTempFolder(), "/some/where");
    ::setenv("CORVANE_TEMP", "", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    // An empty CORVANE_TEMP counts as not set. The folder is then built below XDG_DATA_HOME, with
    // two subfolders appended.
    EXPECT_EQ(client::UpgraderSettings::defaultTempFolder(), "/data/Tarquell Technologies/Corvane Quarix");
    ::unsetenv("CORVANE_TEMP");
    ::unsetenv("XDG_DATA_HOME");
    // Only the name of the program's folder is checked, since the path above it depends on where
    // the tests run.
    EXPECT_EQ(fs::path(client::UpgraderSettings::defaultProgramPath()).parent_path().filename(), "upgrade");
}

TEST_F(DocumentFixture, OnlyKrxcNamesOpen)
{
    fs::path good = m_dir / "plan.krxc";
    ASSERT_TRUE(m_doc.DoSave(good.string(), true));
    // Near misses: a shortened extension, none at all, another one behind it, and the bare word
    // without a dot. Each is a copy of a good file, so only the name can be the reason for the
    // refusal.
    for (std::string name : {"plan.krx", "plan", "plan.krxc.bak", "krxc"}) {
        fs::copy_file(good, m_dir / name);
        boost::shared_ptr<component::Project> before = project();
        EXPECT_FALSE(m_doc.OnOpenDocument((m_dir / name).string())) << name;
        EXPECT_EQ(project(), before);
    }
    // The batch form openDocument does give an error text for such a name; this form only returns
    // false.
    EXPECT_TRUE(m_sink.m_messages.empty()) << "refused without a message";
    // The extension is compared without regard to case.
    fs::copy_file(good, m_dir / "plan.KRXC");
    EXPECT_TRUE(m_doc.OnOpenDocument((m_dir / "plan.KRXC").string()));
}

TEST_F(DocumentFixture, DamagedFilesGiveAClearErrorAndKeepTheOpenProject)
{
    fs::path good = m_dir / "good.krxc";
    ASSERT_TRUE(m_doc.DoSave(good.string(), true));
    // Saved without a view, so N is 0 and everything from byte 8 on is the archive. The cases
    // below rely on that when they exchange the header.
    std::string bytes = readBytes(good);

    // Two bytes cannot hold the version, and six cut the size field in half. A size of 0x10000
    // needs 3 * 2^32 bytes, which wraps to 0 in 32 bits and would then pass for no thumbnail. A
    // size of 256 promises 196608 bytes where only 100 follow.
    std::vector<std::pair<std::string, std::string>> files{
        {"empty", ""},
        {"two bytes", bytes.substr(0, 2)},
        {"header cut", bytes.substr(0, 6)},
        {"huge thumbnail", int32Bytes(2) + int32Bytes(0x7fffffff) + bytes.substr(8)},
        {"large thumbnail", int32Bytes(1) + int32Bytes(0x10000) + bytes.substr(8)},
        {"thumbnail past the end", int32Bytes(2) + int32Bytes(256) + std::string(100, 'x')},
        {"archive cut short", bytes.substr(0, bytes.size() / 2)},
        {"archive cut at its start", bytes.substr(0, 9)},
    };
    // A fixed seed gives the same noise in every run, so a failing case can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 5; ++i) {
        std::string noise(2000, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        // The good header stays in front, so the noise gets as far as the archive reader.
        files.emplace_back("random " + std::to_string(i), bytes.substr(0, 8) + noise);
    }
    // Every single byte of the archive overwritten by a large value.
    for (std::size_t at = 8; at < bytes.size() && at < 8 + 400; at += 7) {
        // One damaged byte for each file, at 8, 15, 22 and so on within the first 400 bytes of the
        // archive, which makes at most 58 files.
        std::string damaged = bytes;
        damaged[at] = '\x7e';
        files.emplace_back("byte " + std::to_string(at), damaged);
    }

    // Starts out modified, so a failed open that cleared the flag would be noticed.
    m_doc.setModifiedFlag(true);
    boost::shared_ptr<component::Project> open = project();
    std::string state = describe(open);
    std::string path = good.string();
    int errors = 0;
    for (auto const& f : files) {
        SCOPED_TRACE(f.first);
        fs::path file = m_dir / "bad.krxc";
        writeBytes(file, f.second);
        m_sink.m_messages.clear();
        bool opened = m_doc.OnOpenDocument(file.string());
        // The outcome of a changed byte is not fixed. If the file opens, it may cost at most one
        // message, and that must be a warning.
        if (opened) {
            // A changed byte may still be a valid value, or cost single
            // components only, which the warning tells.
            for (RecordedMessage const& m : m_sink.m_messages)
                EXPECT_EQ(m.m_kind, MessageSink::Warning) << m.m_text;
            EXPECT_LE(m_sink.m_messages.size(), 1u);
            m_doc.setModifiedFlag(true);
            // The opened file is now the document, so the values that later failures are compared
            // with have to move along with it.
            open = project();
            state = describe(open);
            path = file.string();
            continue;
        }
        ++errors;
        ASSERT_EQ(m_sink.m_messages.size(), 1u);
        EXPECT_EQ(m_sink.m_messages[0].m_text.rfind("Unable to read \"" + file.string() + "\": ", 0), 0u)
            << m_sink.m_messages[0].m_text;
        // After a failure four things are as before: the project object, its contents, the
        // modified flag and the path.
        EXPECT_EQ(project(), open);
        EXPECT_EQ(describe(project()), state);
        EXPECT_TRUE(m_doc.isModified());
        EXPECT_EQ(m_doc.getPathName(), path);
    }
    // The eight cut or forged files and the five noise files make 13 without the single-byte
    // cases. The bound keeps the test from passing when nearly everything opens.
    EXPECT_GE(errors, 12);
}

TEST_F(DocumentFixture, AFileWithDroppedEntriesOpensWithAWarning)
{
    std::string const bytes = projectFileWithUnknownEntry();
    fs::path file = m_dir / "dropped.krxc";
    writeBytes(file, bytes);

    FakeView view;
    m_doc.addView(&view);
    ASSERT_TRUE(m_doc.OnOpenDocument(file.string())) << lastMessage();
    m_doc.removeView(&view);
    EXPECT_EQ(view.m_viewerId, -1) << "a project without a viewer";
    // The file holds three entries; the unknown one is left out and two remain.
    EXPECT_EQ(project()->getNumComponents(), 2);
    EXPECT_EQ(m_doc.getDroppedEntryCount(), 1u);
    ASSERT_EQ(m_sink.m_messages.size(), 1u);
    EXPECT_EQ(m_sink.m_messages[0].m_kind, MessageSink::Warning);
    EXPECT_EQ(m_sink.m_messages[0].m_text,
              "1 of the 3 component entries of \"" + file.string() +
                  "\" are damaged or of an unknown kind and were left out. Saving over the file would lose them "
                  "for good: use Save As to keep the original.");

    // Neither a save without questions nor a batch save replaces the file,
    // whatever its name is spelled as; another name is fine.
    std::string const original = readBytes(file);
    std::string error;
    EXPECT_FALSE(m_doc.saveDocument(file.string(), &error));
    EXPECT_NE(error.find("is not replaced: 1 of its component entries could not be read"), std::string::npos)
        << error;
    // The same file spelled with an extra "." in its path. A plain comparison of the two strings
    // would take it for another file and replace it.
    EXPECT_FALSE(m_doc.DoSave((m_dir / "." / "dropped.krxc").string(), true));
    EXPECT_EQ(m_sink.m_messages.back().m_kind, MessageSink::Error);
    EXPECT_EQ(readBytes(file), original);
    fs::path copy = m_dir / "copy.krxc";
    // Another name may be written without asking. Since this is a copy, the document still belongs
    // to the damaged file and the refusal for that name stays in force.
    EXPECT_TRUE(m_doc.DoSave(copy.string(), false));
    EXPECT_EQ(m_doc.getPathName(), file.string());
    // Only with the user's consent.
    m_doc.acceptEntryLoss();
    // After the consent the same call that was refused above goes through.
    EXPECT_TRUE(m_doc.saveDocument(file.string(), &error)) << error;
    // Both files were written from the same two remaining components, so they agree byte for byte.
    EXPECT_EQ(readBytes(file), readBytes(copy));
}

TEST_F(DocumentFixture, AFailedSaveKeepsThePreviousFile)
{
    fs::path file = m_dir / "plan.krxc";
    ASSERT_TRUE(m_doc.DoSave(file.string(), true));
    std::string previous = readBytes(file);

    project()->beginTransaction("add");
    // This kind has no export registration, so writing it through the base pointer throws after
    // part of the archive is already out.
    project()->addComponent(boost::make_shared<UnregisteredComponent>());
    // No save while a transaction is open.
    EXPECT_FALSE(m_doc.DoSave(file.string(), true));
    project()->endTransaction(true);
    EXPECT_TRUE(m_doc.isModified());

    // The archive fails half-way.
    EXPECT_FALSE(m_doc.DoSave(file.string(), true));
    // Two saves were refused by now but only one message arrived.
    ASSERT_EQ(m_sink.m_messages.size(), 1u);
    EXPECT_NE(m_sink.m_messages[0].m_text.find("Unable to save \"" + file.string() + "\""), std::string::npos);
    // The file on disk is replaced only by a complete new one, so its old bytes survive the broken
    // attempt.
    EXPECT_EQ(readBytes(file), previous);
    EXPECT_TRUE(m_doc.isModified());
    std::vector<fs::path> left{fs::directory_iterator(m_dir), fs::directory_iterator()};
    EXPECT_EQ(left.size(), 2u) << "only the file and the hand-over folder, no temporary file";

    // Into a folder that does not exist.
    project()->undo();
    // The undo has taken the unregistered component out, so the missing folder is the only reason
    // left for this save to fail.
    EXPECT_FALSE(m_doc.DoSave((m_dir / "missing" / "x.krxc").string(), true));
    // The path moves only when a save succeeds, even if the call asked for it to become the
    // document's.
    EXPECT_EQ(m_doc.getPathName(), file.string());
}

// A project whose file would not read back whole is not saved: the message
// names the entry, the file on disk stays as it was, and nothing is left
// beside it. Save As to a new name makes no file either.
TEST_F(DocumentFixture, ASaveThatWouldNotReadBackIsRefused)
{
    fs::path file = m_dir / "plan.krxc";
    ASSERT_TRUE(m_doc.DoSave(file.string(), true));
    std::string const previous = readBytes(file);
    project()->beginTransaction("add");
    // The id is kept because the message has to name it.
    ComponentId const id = project()->addComponent(boost::make_shared<OneWayComponent>());
    project()->endTransaction(true);
    // Tries both an existing file, which must survive, and a new name, which must not appear.
    for (fs::path const& target : {file, m_dir / "other.krxc"}) {
        SCOPED_TRACE(target.string());
        m_sink.m_messages.clear();
        EXPECT_FALSE(m_doc.DoSave(target.string(), true));
        ASSERT_EQ(m_sink.m_messages.size(), 1u);
        EXPECT_EQ(m_sink.m_messages[0].m_kind, MessageSink::Error);
        std::string const& text = m_sink.m_messages[0].m_text;
        EXPECT_EQ(text.find("Unable to save \"" + target.string() + "\""), 0u) << text;
        EXPECT_NE(text.find("1 of the " + std::to_string(project()->getNumComponents()) +
                            " component entries would not read back ("),
                  std::string::npos)
            << text;
        // The kind and the id together let the user find the component that stands in the way.
        EXPECT_NE(text.find("OneWayComponent " + std::to_string(id) + ")"), std::string::npos) << text;
        EXPECT_NE(text.find("the file on disk was left as it was"), std::string::npos) << text;
        EXPECT_TRUE(m_doc.isModified());
        EXPECT_EQ(m_doc.getPathName(), file.string());
    }
    EXPECT_EQ(readBytes(file), previous);
    EXPECT_FALSE(fs::exists(m_dir / "other.krxc"));
    std::string error;
    // The batch form refuses for the same reason but puts it in the string.
    EXPECT_FALSE(m_doc.saveDocument(file.string(), &error));
    EXPECT_NE(error.find("would not read back"), std::string::npos) << error;
    std::vector<fs::path> left{fs::directory_iterator(m_dir), fs::directory_iterator()};
    EXPECT_EQ(left.size(), 2u) << "only the file and the hand-over folder, no temporary file";
    // Without it the project saves again.
    project()->undo();
    // The undo removed the one entry that could not be read back, so nothing has to be reset in
    // the document before it saves again.
    EXPECT_TRUE(m_doc.DoSave(file.string(), true)) << lastMessage();
}

TEST_F(DocumentFixture, SaveWithoutPathAsksTheHost)
{
    // An empty answer plays the cancelled dialog: false is returned and the path is left alone.
    struct PromptHost : client::DocumentHost {
        std::string answer;
        int asked = 0;
        bool promptProjectFileName(std::string* path) override
        {
            ++asked;
            if (answer.empty())
                return false;
            *path = answer;
            return true;
        }
    } host;
    m_doc.setHost(&host);
    // The project is new and has no path, so an empty argument leads to the prompt; cancelling it
    // makes the save fail.
    EXPECT_FALSE(m_doc.DoSave("", true)) << "cancelled";
    EXPECT_EQ(host.asked, 1);
    host.answer = (m_dir / "asked.krxc").string();
    EXPECT_TRUE(m_doc.DoSave("", true));
    EXPECT_EQ(m_doc.getPathName(), host.answer);
    // The save before gave the document a path. An empty argument now means that file, and the
    // count stays at 2.
    EXPECT_TRUE(m_doc.DoSave("", true));
    EXPECT_EQ(host.asked, 2) << "the document's path is used once it has one";
    // Save a copy: the document keeps its path.
    EXPECT_TRUE(m_doc.DoSave((m_dir / "copy.krxc").string(), false));
    EXPECT_EQ(m_doc.getPathName(), host.answer);
    // The host is local to this test and the document outlives it.
    m_doc.setHost(nullptr);
}

TEST_F(DocumentFixture, CommittedChangesMarkModifiedUndoAndRedoDoNot)
{
    fs::path file = m_dir / "plan.krxc";
    // Kept so that the rename at the end can reach this layer after the undo and redo.
    auto layer = boost::make_shared<component::LayerComponent>();
    project()->beginTransaction("Add Layer");
    project()->addComponent(layer);
    project()->endTransaction(true);
    EXPECT_TRUE(m_doc.isModified());
    ASSERT_TRUE(m_doc.DoSave(file.string(), true));
    EXPECT_FALSE(m_doc.isModified());
    m_doc.OnEditUndo();
    // Undo leaves the flag down although the layer is gone from the project again; it is a
    // committed transaction with a change that raises it.
    EXPECT_FALSE(m_doc.isModified());
    m_doc.OnEditRedo();
    EXPECT_FALSE(m_doc.isModified());
    project()->beginTransaction("Nothing");
    project()->endTransaction(true);
    // A transaction that changed nothing does not count as a change, even when it is committed.
    EXPECT_FALSE(m_doc.isModified());
    project()->beginTransaction("Rename");
    layer->setName("x");
    project()->endTransaction(true);
    // A changed property is enough; no component has to be added or removed.
    EXPECT_TRUE(m_doc.isModified());
}

TEST_F(DocumentFixture, BatchFormsReportErrorsAsText)
{
    std::string error;
    fs::path file = m_dir / "batch.krxc";
    ASSERT_TRUE(m_doc.saveDocument(file.string(), &error)) << error;
    EXPECT_EQ(m_doc.getPathName(), file.string());
    EXPECT_TRUE(m_doc.openDocument(file.string(), &error)) << error;
    EXPECT_FALSE(m_doc.openDocument((m_dir / "plan.krx").string(), &error));
    EXPECT_NE(error.find("not a project file"), std::string::npos);
    writeBytes(m_dir / "short.krxc", "ab");
    EXPECT_FALSE(m_doc.openDocument((m_dir / "short.krxc").string(), &error));
    // Two bytes are less than the four of the version field.
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
    EXPECT_FALSE(m_doc.saveDocument((m_dir / "no" / "x.krxc").string(), &error));
    EXPECT_NE(error.find("Unable to save"), std::string::npos) << error;
    // Neither the failed opens nor the failed save moved the document away from its file.
    EXPECT_EQ(m_doc.getPathName(), file.string());
    // In the batch forms errors go to the string alone; the sink stays silent so that a run
    // without a user is not held up.
    EXPECT_TRUE(m_sink.m_messages.empty());
}

// The function is static and works on the strings alone, so no document or fixture is needed. Only
// a name without a folder part is joined to the document's folder; with no document path it comes
// back unchanged.
TEST(HolderFileNameTest, BareNamesResolveAgainstTheDocumentFolder)
{
    using Doc = CCorvaneUniversalClientDoc;
    EXPECT_EQ(Doc::resolveHolderDxfFileName("holder.dxf", "/jobs/a.krxc"), "/jobs/holder.dxf");
    EXPECT_EQ(Doc::resolveHolderDxfFileName("holder.dxf", ""), "holder.dxf");
    EXPECT_EQ(Doc::resolveHolderDxfFileName("/x/holder.dxf", "/jobs/a.krxc"), "/x/holder.dxf");
    // A relative name with a folder part is left as it is and does not become
    // /jobs/sub/holder.dxf.
    EXPECT_EQ(Doc::resolveHolderDxfFileName("sub/holder.dxf", "/jobs/a.krxc"), "sub/holder.dxf");
}
