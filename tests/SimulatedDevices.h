// The simulated loggers of a test, their clocks pinned together with the
// program's: shared by the download and monitor fixtures.
#pragma once

#include "core/ShamsiCalendar.h"
#include "tools/QvxSim.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class SimulatedDevices
{
protected:
    // Pins both the program clock and the simulated devices' clocks.
    void setNow(const QDateTime &moment)
    {
        Clock::setFixed(moment);
        for (auto &s : sims)
            s->device().setClock(moment);
    }

    // A logger on the program clock's moment, every hour logged.
    QvxSim &addSim(const QString &id, const QString &types)
    {
        SimConfig c;
        c.id = id;
        c.types = types;
        c.clock = Clock::now();
        c.missingPermille = 0;
        sims.push_back(std::make_unique<QvxSim>(c));
        return *sims.back();
    }

    std::vector<std::unique_ptr<QvxSim>> sims;
};
