// Shared set-up of the document tests: a document on a new project, a temp
// folder, a recording message sink and helpers for file bytes.
#pragma once

#include "Client/ComponentClipboard.h"
#include "Client/CorvaneUniversalClientDoc.h"
#include "Client/MessageSink.h"
#include "Client/tests/HostTestSupport.h"
#include "Component/Project.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace doctest {

namespace fs = std::filesystem;

// The recording sink of the host tests serves here too.
using ::RecordedMessage;
using ::RecordingSink;

// A path that cannot be opened gives an empty string, the same result as an empty file.
inline std::string readBytes(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(fs::path const& path, std::string const& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes can be read back by
    // the next call.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Low byte first: 256 gives 00 01 00 00. The unsigned cast comes before the shift, so -3 gives FD
// FF FF FF.
inline std::string int32Bytes(std::int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
    return bytes;
}

class DocumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-doc-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why pattern is a writable array and
        // not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directory(m_dir / "handover");
        client::UpgraderSettings upgrader;
        upgrader.programPath = CORVANE_TEST_UPGRADER;
        upgrader.tempFolder = (m_dir / "handover").string();
        m_doc.setUpgraderSettings(upgrader);
        m_doc.setClipboard(&m_clipboard);
        ASSERT_TRUE(m_doc.OnNewDocument());
        // Drops what the set-up itself reported, so that a test counts its messages from zero.
        m_sink.m_messages.clear();
    }
    void TearDown() override
    {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // tear-down.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    boost::shared_ptr<component::Project> const& project() const { return m_doc.getProject(); }

    std::string undoName() const
    {
        // Tells "nothing to undo" apart from a step with an empty name.
        std::string name = "<none>";
        if (project()->canUndo())
            project()->getUndoName(&name);
        return name;
    }

    std::string lastMessage() const { return m_sink.m_messages.empty() ? "" : m_sink.m_messages.back().m_text; }

    fs::path m_dir;
    RecordingSink m_sink;
    // Declared before m_doc and so destroyed after it: the document is given this address in
    // SetUp.
    client::MemoryClipboard m_clipboard;
    CCorvaneUniversalClientDoc m_doc;
};

}  // namespace doctest
