// The site view: the site database seen from QVX_202. A tree of stations,
// devices and channels; the chosen channel's month as chart, table and
// statistics (drawn by the viewer's own code from a report built back from
// the database), its compliance PDF; and every station's latest live values
// and open alarms, refreshed when the server announces a change (LISTEN/NOTIFY).
#pragma once

#include "core/Unit_Dev.h"
#include "sitedb/SiteBrowser.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QCustomPlot;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TForm1;

class SiteView : public QWidget
{
    Q_OBJECT
public:
    // set: the settings whose Comment heads the charts and whose MktDeltaHR
    // the compliance report uses, read when drawn.
    explicit SiteView(const program_rec &set, QWidget *parent = nullptr);
    ~SiteView() override;
    Q_DISABLE_COPY_MOVE(SiteView)

    // Connects and fills the tree and the live table; false (with the message
    // in the status line) when it can't.
    bool connectTo(const QString &address);

    // Shows a channel's newest report year and its newest month.
    bool showChannel(const QString &station, const QString &device, int channel);
    // Shows month 1..12 of the loaded year.
    void showMonth(int month);
    // Writes the shown month's compliance report; false with the reason.
    bool saveCompliancePdf(const QString &fileName, QString *error);

    QTreeWidget *tree = nullptr; // station -> device -> channel
    QComboBox *yearBox = nullptr;
    QComboBox *monthBox = nullptr;
    QPushButton *pdfButton = nullptr;
    QTabWidget *pages = nullptr;
    QCustomPlot *chart = nullptr;
    QTableWidget *table = nullptr;
    QLabel *statistics = nullptr;
    QTableWidget *live = nullptr; // station, device, channel, value, alarm, time
    QLabel *status = nullptr;

    [[nodiscard]] const MonthView &shownMonth() const { return m_view; }
    [[nodiscard]] SiteBrowser &browser() { return m_browser; }

private:
    void fillTree();
    void refreshLive();
    void loadYear(int year);
    void channelChosen(QTreeWidgetItem *item);
    void pdfClicked();

    const program_rec &m_set;
    SiteBrowser m_browser;
    SiteReportKey m_key;
    QString m_deviceName;
    std::unique_ptr<SiteLoadedReport> m_loaded;
    MonthView m_view;
    ViewOptions m_options;
};

// Adds "Site database…" to the main window's File menu: it asks for the
// address (DeviceStatus.txt's "database" in set.RootDir first) and opens the
// site view.
void AddSiteMenuItem(const program_rec &set, TForm1 *form);

// Opens the site view on address as a window of parent; null (after a
// message) when it can't connect.
SiteView *OpenSiteView(const program_rec &set, QWidget *parent, const QString &address);
