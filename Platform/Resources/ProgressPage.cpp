/*
 * Turns a job's progress object into what a dialog shows. While the job runs, poll asks the object
 * to update, reads the percentage and hands the texts to takeTexts, which the multi-stage page
 * overrides to build rows as well as lines. A negative percentage ends the page, after which poll
 * and cancel do nothing. A cancel request is remembered and outranks the code the job ends with.
 */
#include "Platform/Resources/ProgressPage.h"

#include "Common/Util/ParamNames.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace CorvaneResources {

namespace names = util::paramNames;

namespace {

std::string formatNumber(double v)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    // 1234.6 becomes "1235", while 40 becomes "40.0".
    s.precision(std::fabs(v) >= 1000 ? 0 : 1);
    s << std::fixed << v;
    return s.str();
}

// A share in percent for a gauge: clamped, NaN as 0.
int clampPercent(double v)
{
    // Written as a negation so that NaN lands here too. Clamping before the cast keeps it within
    // int, and rounding down keeps 99.9 from showing as 100.
    if (!(v > 0))
        return 0;
    return static_cast<int>(std::floor(std::min(100.0, v)));
}

bool numberOf(util::ParamValue const& value, double* out)
{
    if (int const* i = boost::get<int>(&value))
        *out = *i;
    else if (double const* d = boost::get<double>(&value))
        *out = *d;
    else
        return false;
    return true;
}

// Order of the stages of a 5-axis job; captions not listed come after them.
int stageRank(std::string const& caption)
{
    // The position is the rank. A caption outside the list gets 10, the list's length, and so
    // sorts last.
    static std::string const* const order[] = {
        &names::ProgressCreatingOffsetSurfaces,   &names::ProgressProcessingPartBoundaries,
        &names::ProgressProcessingMaterialBoundaries, &names::ProgressComputingRemainingStock,
        &names::ProgressComputingToolAxisVectors, &names::ProgressGeneratingBoundaries,
        &names::ProgressSlicesGenerated,          &names::ProgressCreatingToolpath,
        &names::ProgressRelinkingToolpath,        &names::ProgressTotalToolpaths,
    };
    for (std::size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i)
        if (*order[i] == caption)
            return static_cast<int>(i);
    return static_cast<int>(sizeof(order) / sizeof(order[0]));
}

}  // namespace

std::string progressTextLine(std::string const& caption, util::ParamValue const& value)
{
    if (int const* i = boost::get<int>(&value))
        return caption + std::to_string(*i);
    if (double const* d = boost::get<double>(&value))
        return caption + formatNumber(*d);
    return caption + boost::get<std::string>(value);
}

ProgressPage::ProgressPage(boost::shared_ptr<exchange::ProgressData> progress)
    : m_progress(std::move(progress)), m_result(kProgressFinished)
{
    // Ending at once matters: poll and cancel return early on m_ended and so do not touch the null
    // pointer.
    if (!m_progress)
        end(kProgressFinished);
}

void ProgressPage::end(std::int64_t result)
{
    m_ended = true;
    m_result = m_cancelRequested ? kProgressCancelled : result;
}

bool ProgressPage::poll()
{
    if (m_ended)
        return false;
    try {
        m_progress->updateProgress();
    } catch (std::exception const& e) {
        // A progress object that cannot report would keep a modal dialog
        // open for ever: the job is stopped and the dialog closes.
        std::cerr << "error: the job's progress cannot be read: " << e.what() << '\n';
        // There is no return here: cancelling makes the progress negative, so the reading below
        // ends the page in this same poll.
        cancel();
    } catch (...) {
        std::cerr << "error: the job's progress cannot be read\n";
        cancel();
    }
    double p = m_progress->getProgress();
    // Taken before the end is checked, so the job's final texts are kept too.
    takeTexts(m_progress->getTexts());
    if (p < 0) {
        if (p == exchange::ProgressData::kFinished)
            m_percent = 100;
        end(p == exchange::ProgressData::kCancelled ? kProgressCancelled : kProgressFinished);
        return false;
    }
    m_percent = clampPercent(p);
    return true;
}

std::string ProgressPage::percentText() const { return std::to_string(m_percent) + "%"; }

std::string ProgressPage::text() const
{
    std::string all;
    for (std::string const& line : m_lines) {
        if (!all.empty())
            all += '\n';
        all += line;
    }
    return all;
}

void ProgressPage::cancel()
{
    if (m_ended || m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_progress->cancel();
}

void ProgressPage::takeTexts(util::Parameterized const& texts)
{
    m_lines.clear();
    for (auto const& entry : texts.getParams())
        m_lines.push_back(progressTextLine(entry.first, entry.second));
}

void MultiProgressPage::takeTexts(util::Parameterized const& texts)
{
    ProgressPage::takeTexts(texts);
    auto const& params = texts.getParams();
    // The slice total has no row of its own; mapping its caption lets either count open the shared
    // row.
    auto rowCaption = [](std::string const& caption) {
        return caption == names::ProgressTotalSlices ? names::ProgressSlicesGenerated : caption;
    };

    // New rows join at the end, in the order of the stages.
    std::vector<std::string> fresh;
    for (auto const& entry : params) {
        std::string row = rowCaption(entry.first);
        // Both lists are searched because the two slice captions can arrive in one poll and map to
        // the same row.
        if (std::find(m_seen.begin(), m_seen.end(), row) == m_seen.end() &&
            std::find(fresh.begin(), fresh.end(), row) == fresh.end())
            fresh.push_back(row);
    }
    // Sorting just the newcomers leaves existing rows in place. The stable sort keeps unlisted
    // captions, which share a rank, in the order of the parameter set.
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](std::string const& a, std::string const& b) { return stageRank(a) < stageRank(b); });
    m_seen.insert(m_seen.end(), fresh.begin(), fresh.end());

    m_rows.clear();
    // Rows are rebuilt from m_seen, so a text that disappears and returns gets its old place back.
    for (std::string const& caption : m_seen) {
        StageRow row;
        row.caption = caption;
        if (caption == names::ProgressSlicesGenerated) {
            auto done = params.find(names::ProgressSlicesGenerated);
            auto total = params.find(names::ProgressTotalSlices);
            if (done == params.end() && total == params.end())
                continue;
            double d = 0, t = 0;
            bool hasDone = done != params.end() && numberOf(done->second, &d);
            bool hasTotal = total != params.end() && numberOf(total->second, &t);
            row.value = done != params.end() ? progressTextLine("", done->second) : "0";
            if (total != params.end())
                row.value += " of " + progressTextLine("", total->second);
            // A total that is zero or a text leaves percent at -1: no gauge, and no division by
            // zero. A total of 40 without a done count reads "0 of 40" with the gauge at 0.
            if (hasTotal && t > 0)
                row.percent = clampPercent(100.0 * (hasDone ? d : 0.0) / t);
        } else {
            auto it = params.find(caption);
            if (it == params.end())
                continue;  // the job dropped this text
            double v = 0;
            // The toolpath total is a count and must not become a percentage. Other numbers are
            // shown from the clamped value, so 40.7 reads "40%".
            if (caption != names::ProgressTotalToolpaths && numberOf(it->second, &v)) {
                row.percent = clampPercent(v);
                row.value = std::to_string(row.percent) + "%";
            } else {
                row.value = progressTextLine("", it->second);
            }
        }
        m_rows.push_back(row);
    }
}

}  // namespace CorvaneResources
