/*
 * Directs messages to one process-wide sink, held in an atomic pointer; while that is null,
 * getMessageSink falls back to a stream sink on stderr. Questions pass through showMessage too, so
 * without a dialog their text is still reported.
 */
#include "Client/MessageSink.h"

#include <atomic>
#include <iostream>
#include <mutex>

char const* const applicationCaption = "Corvane Quarix";

namespace {

std::atomic<MessageSink*> s_pSink{nullptr};

MessageSink& stderrSink()
{
    static StreamMessageSink sink(std::cerr);
    return sink;
}

}  // namespace

void StreamMessageSink::showMessage(Kind kind, std::string const& caption, std::string const& text)
{
    // Messages may come from several threads; keep each line whole.
    static std::mutex s_lock;
    // The lock is shared by all stream sinks, so two sinks on the same stream can't mix their
    // lines.
    std::lock_guard<std::mutex> lock(s_lock);
    char const* prefix = kind == Error ? "error" : kind == Warning ? "warning" : "";
    if (*prefix)
        m_out << prefix << ": ";
    if (!caption.empty())
        m_out << caption << ": ";
    m_out << text << std::endl;
}

bool MessageSink::askYesNo(std::string const& caption, std::string const& text)
{
    showMessage(Warning, caption, text);
    return true;
}

MessageSink::Answer MessageSink::askYesNoCancel(std::string const& caption, std::string const& text)
{
    return askYesNo(caption, text) ? Yes : No;
}

bool StreamMessageSink::askYesNo(std::string const& caption, std::string const& text)
{
    showMessage(Warning, caption, text + (m_answer ? " [answered Yes]" : " [answered No]"));
    return m_answer;
}

MessageSink& getMessageSink()
{
    MessageSink* sink = s_pSink.load();
    return sink ? *sink : stderrSink();
}

MessageSink* setMessageSink(MessageSink* sink)
{
    // Returns null if the fallback was in use; passing that back later restores it.
    return s_pSink.exchange(sink);
}
