// The chart's title and foot are text elements of its layout, found by object
// name; the main window's chart and the live chart both keep theirs this way.
#pragma once

class QCPTextElement;
class QCustomPlot;

// The text element of `chart`'s layout whose object name is `name`; null when none.
[[nodiscard]] QCPTextElement *FindChartText(QCustomPlot *chart, const char *name);
