// The guard in front of every JSON reply from a device (settings and status
// documents, live values, clock replies, set confirmations): a reply is
// bounded before any parser builds anything. Its size is checked against a
// cap, and its nesting depth is counted by a plain scan of the bytes (outside
// strings) before nlohmann::json sees them, so nothing that later walks,
// copies, prints or frees the document recurses deeper than MaxDepth. A
// refused reply is an unusable reply; the reason says why in a few words for
// the caller's message, which names the device.
#pragma once

#include "link/Frame.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace DeviceJson {
// The frame cap: no reply text is ever longer (link/Frame.h).
inline constexpr qsizetype FrameCap = FrameAssembler::Limit;
// The settings and status documents: a few KiB on a real device.
inline constexpr qsizetype DocumentCap = 256 * 1024;
// Live values, the clock and the confirmations of a write: a few hundred bytes.
inline constexpr qsizetype SmallCap = 16 * 1024;
// Objects and arrays nested deeper than this are refused.
inline constexpr int MaxDepth = 64;
} // namespace DeviceJson

// Where the first JSON object of some bytes lies, or why it is refused.
struct JsonExtent
{
    enum class Problem { None, NoObject, Unclosed, TooDeep };
    Problem problem = Problem::None;
    size_t begin = 0; // the "{"
    size_t end = 0; // one past its "}"
    int depth = 0; // the deepest nesting met (1: a flat object)
};

// Scans bytes for the JSON object that starts after leading white space and
// ends at its matching close (the frame's tail after it is left alone).
// Strings and their escapes are stepped over; the scan stops as soon as the
// nesting passes maxDepth. No allocation, no recursion.
[[nodiscard]] JsonExtent FindJsonObject(
    std::string_view bytes, int maxDepth = DeviceJson::MaxDepth);

// The first JSON object of a device reply: a leading "$" dropped, the text
// made 7-bit ASCII (anything else becomes "?", as the device's own texts are
// ASCII), then refused when longer than `cap` characters, nested deeper than
// DeviceJson::MaxDepth, not closed, or not valid JSON. nullopt with *why.
[[nodiscard]] std::optional<nlohmann::ordered_json> ParseDeviceJson(
    const QString &reply, qsizetype cap, QString *why = nullptr);

// True when every value of `member`'s object is itself an object of plain
// values (strings, numbers, true/false, null): the shape of a settings or
// status document ("Main" or "FullStat" -> sections -> keys). *why otherwise.
[[nodiscard]] bool IsSectionDocument(
    const nlohmann::ordered_json &doc, const char *member, QString *why = nullptr);

// A device clock as read from a reply, checked field by field: a two-digit
// year 0..99, month 1..12, day 1..31, hour 0..23, minute 0..59. A field the
// reply lacked is expected to hold UnsetClockField. Empty when all hold; else
// what is wrong ("no \"Hour\"", "\"Hour\" 65535 is out of range").
inline constexpr quint16 UnsetClockField = 0xFFFF;
[[nodiscard]] QString DeviceClockProblem(const SYSTEMTIME &t);
