// What the progress dialogs show, free of any toolkit: the job's texts, its
// percentage, whether Cancel is enabled and when the dialog closes. The wx
// dialog polls a page on a timer and only maps its values to controls.
#pragma once

#include "Exchange/ProgressData.h"
#include "Platform/Resources/ProgressDialogs.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace CorvaneResources {

// One shown text: the caption as the job wrote it and its value, numbers in
// the "C" form ("Creating toolpath: 40.0", "Total slices: 12").
std::string progressTextLine(std::string const& caption, util::ParamValue const& value);

class ProgressPage {
public:
    // A null progress object is a job that has already ended.
    explicit ProgressPage(boost::shared_ptr<exchange::ProgressData> progress);
    virtual ~ProgressPage() = default;

    // Asks the job for its progress and takes its texts and percentage;
    // false once the job has ended, which closes the dialog.
    bool poll();
    bool ended() const { return m_ended; }

    // The gauge, 0 to 100, and its text ("40%").
    int percent() const { return m_percent; }
    std::string percentText() const;
    // One line per text of the job, in the order of its parameter set.
    std::vector<std::string> const& textLines() const { return m_lines; }
    std::string text() const;

    // Cancel is offered while the job runs and until the user has used it.
    bool cancelEnabled() const { return !m_ended && !m_cancelRequested; }
    // The user cancelled: the job is cancelled through its progress object,
    // which makes the progress negative at once; the next poll ends the page.
    void cancel();

    // kProgressCancelled when the user cancelled or the job reports -1,
    // else kProgressFinished. Other negative values (a plug-in's own "done"
    // or "cancelled" codes) end the dialog as finished: only the job's owner
    // knows what they mean, and no caller reads the result.
    std::int64_t result() const { return m_result; }

protected:
    // Takes the texts of one poll; the multi-stage page adds its rows.
    virtual void takeTexts(util::Parameterized const& texts);

private:
    void end(std::int64_t result);

    boost::shared_ptr<exchange::ProgressData> m_progress;
    bool m_ended = false;
    bool m_cancelRequested = false;
    int m_percent = 0;
    std::vector<std::string> m_lines;
    std::int64_t m_result;
};

// One row of the multi-stage dialog: a stage caption, its value and, when
// the value is a share of the stage, a gauge.
struct StageRow {
    std::string caption;
    std::string value;
    int percent = -1;  // -1: no gauge
    bool operator==(StageRow const& o) const
    {
        return caption == o.caption && value == o.value && percent == o.percent;
    }
};

// The stages of a 5-axis job. Every text of the job is a row. A number under
// a stage caption is that stage's percentage; "Slices generated: " and
// "Total slices: " are counts that share one row ("12 of 40", gauge 30);
// "Total toolpaths: " is a count without a gauge; text values have no gauge.
// Rows keep the place where they first appeared, so the dialog does not
// shuffle while the job goes from stage to stage; stages that appear in the
// same poll come in the job's order of stages.
class MultiProgressPage : public ProgressPage {
public:
    using ProgressPage::ProgressPage;
    std::vector<StageRow> const& stages() const { return m_rows; }

protected:
    void takeTexts(util::Parameterized const& texts) override;

private:
    std::vector<std::string> m_seen;  // row captions, first seen first
    std::vector<StageRow> m_rows;
};

}  // namespace CorvaneResources
