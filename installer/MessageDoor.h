// The installer's one door for message boxes. The program installs a door
// that shows a modal box; until then (and in tests) messages are only
// recorded, so no test can hang on a modal window.
#pragma once

#include <QString>
#include <QStringList>

class MessageDoor
{
public:
    virtual ~MessageDoor() = default;
    virtual void showMessage(const QString &text) = 0;
};

class RecordedMessages : public MessageDoor
{
public:
    void showMessage(const QString &text) override { messages.append(text); }
    QStringList messages;
};

[[nodiscard]] MessageDoor &messageDoor();
// Installs d (not owned); nullptr restores the recording default.
void setMessageDoor(MessageDoor *d);
