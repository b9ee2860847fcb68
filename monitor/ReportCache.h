// The live chart's memory of the reports it drew: a redraw (every resize,
// month step and hourly download) reads a report file again only when its
// size or modification time changed; otherwise the month tables and the
// header fields the reader fills come back from memory, as the reader left
// them.
#pragma once

#include "core/Unit_Dev.h"
#include "report/ReportFile.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <memory>

class ReportCache
{
public:
    // The month tables of the report at path, and info's report fields filled
    // as LoadReportFile fills them. Null when the file can't be read.
    std::shared_ptr<const LoadedReport> load(const QString &path, Chart_rec &info);
    // How many loads read their file (the rest came from memory).
    [[nodiscard]] int fileReads() const { return m_fileReads; }
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        qint64 size = -1;
        QDateTime modified;
        Chart_rec info;
        std::shared_ptr<const LoadedReport> tables;
    };
    std::map<QString, Entry> m_entries;
    int m_fileReads = 0;
};
