/*
 * Holds the process-wide pointer to the door in use, never null.
 */
#include "installer/MessageDoor.h"

namespace {
RecordedMessages defaultDoor;
MessageDoor *current = &defaultDoor;
} // namespace

MessageDoor &messageDoor()
{
    return *current;
}

void setMessageDoor(MessageDoor *d)
{
    current = d ? d : &defaultDoor;
}
