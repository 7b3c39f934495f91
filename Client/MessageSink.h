// Where the program's messages go: the GUI shows a dialog, batch runs,
// regression runs and tests write the text to a stream. One sink per
// process; code that reports a message never knows which one it is.
#pragma once

#include <iosfwd>
#include <string>

class MessageSink {
public:
    enum Kind { Information, Warning, Error };

    virtual ~MessageSink() {}
    virtual void showMessage(Kind kind, std::string const& caption, std::string const& text) = 0;
    // A question with Yes and No; true for Yes. A sink without dialogs shows
    // the question as a warning and answers Yes.
    virtual bool askYesNo(std::string const& caption, std::string const& text);

    enum Answer { Yes, No, Cancel };
    // A question with Yes, No and Cancel. A sink without a third choice
    // answers as askYesNo does.
    virtual Answer askYesNoCancel(std::string const& caption, std::string const& text);
};

// Writes "caption: text" lines; the headless sink.
class StreamMessageSink : public MessageSink {
public:
    explicit StreamMessageSink(std::ostream& out) : m_out(out) {}
    void showMessage(Kind kind, std::string const& caption, std::string const& text) override;
    // Writes the question and the scripted answer it takes.
    bool askYesNo(std::string const& caption, std::string const& text) override;
    // The answer every later question takes; Yes until set.
    void setScriptedAnswer(bool yes) { m_answer = yes; }

private:
    std::ostream& m_out;
    bool m_answer = true;
};

// The process's sink; a sink writing to stderr until one is installed.
MessageSink& getMessageSink();
// Installs the sink (not owned; it must outlive its use); null restores the
// stderr sink. Returns the sink installed before.
MessageSink* setMessageSink(MessageSink* sink);

// Caption of the program's messages.
extern char const* const applicationCaption;
