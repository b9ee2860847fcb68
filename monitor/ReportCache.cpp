#include "monitor/ReportCache.h"

#include "core/TextFile.h"
#include "report/ReportFile.h"

#include <QFileInfo>

namespace {

// The fields of Chart_rec a report load sets (header, months, year).
void copyReportFields(const Chart_rec &from, Chart_rec &to)
{
    to.SenNumber = from.SenNumber;
    to.Dev_Type = from.Dev_Type;
    to.Sensor_Type = from.Sensor_Type;
    to.hys1L = from.hys1L;
    to.hys1H = from.hys1H;
    to.LogTime = from.LogTime;
    to.StMon = from.StMon;
    to.EndMon = from.EndMon;
    to.Curr_Mon = from.Curr_Mon;
    to.Curr_Year = from.Curr_Year;
}

} // namespace

std::shared_ptr<const LoadedReport> ReportCache::load(const QString &path, Chart_rec &info)
{
    const QFileInfo fi(path);
    const qint64 size = fi.size();
    const QDateTime modified = fi.lastModified();
    const auto it = m_entries.find(path);
    if (it != m_entries.end() && it->second.size == size && it->second.modified == modified) {
        copyReportFields(it->second.info, info);
        return it->second.tables;
    }
    const std::optional<TextFile> file = readTextFile(path);
    if (!file) {
        m_entries.erase(path);
        return nullptr;
    }
    ++m_fileReads;
    MonthComments comments;
    // A load that stops on a bad line keeps the lines read before it; the
    // window redraws on every resize, so no message box here.
    auto tables = std::make_shared<LoadedReport>();
    (void)LoadReportFile(file->lines, info, comments, *tables);
    Entry e;
    e.size = size;
    e.modified = modified;
    e.info = info;
    e.tables = tables;
    m_entries[path] = std::move(e);
    return tables;
}
