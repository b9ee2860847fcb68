// Small helpers the download windows share.
#pragma once

#include <QLatin1String>
#include <QScreen>
#include <QWidget>

// Names a new control after its field, the name tests and the design use.
template <typename T> T *named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Puts a window in the middle of its screen's free area (the design's
// "centred on the desktop").
inline void CentreOnScreen(QWidget *w)
{
    if (const QScreen *screen = w->screen())
        w->move(screen->availableGeometry().center() - w->rect().center());
}
