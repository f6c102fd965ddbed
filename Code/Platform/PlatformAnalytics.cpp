/*
 * Turns each analytics event into one escaped line for the engine log and a log file, and keeps
 * recent events in a fixed-size memory record that can be read back. The LogEvent forms and
 * LogEventPairs all lead to Record, which writes the lines and passes the raw texts to Keep. The
 * record packs events end to end in one buffer, with the offset of each start, and drops the
 * oldest when space or slots run out. One mutex guards the file and the record.
 */
#include "Platform/PlatformAnalytics.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "Platform/ServiceLog.h"

#include <algorithm>
#include <cstring>

namespace
{
/// A text of an event: an absent one is empty.
const char* TextAt(const char* const* texts, int index)
{
    return texts && texts[index] ? texts[index] : "";
}

/// Adds the text to the line, cut where the line is full (the line always ends in a 0).
void AddToLine(char* line, size_t* used, size_t capacity, const char* text)
{
    // One byte is held back for the ending 0, so used must not exceed capacity - 1 on entry or the
    // subtraction would wrap.
    const size_t room = capacity - 1 - *used;
    const size_t length = std::min(std::strlen(text), room);
    std::memcpy(line + *used, text, length);
    *used += length;
    line[*used] = 0;
}

/// A text's length as the record keeps it.
size_t RecordedLength(const char* text)
{
    return std::min(std::strlen(text), size_t(PlatformAnalytics::kMaxRecordedText));
}
}  // namespace

PlatformAnalytics::PlatformAnalytics()
    : m_Text(new char[kRecordBytes]), m_Starts(new uint32_t[kMaxRecordedEvents])
{
}

void PlatformAnalytics::Record(const char* name, const char* const* keys, const char* const* values, int count)
{
    if (!name || !name[0])
        return;
    // A negative count becomes 0 and surplus pairs are dropped; Keep later stores this count in a
    // single byte.
    count = std::max(0, std::min(count, int(kMaxPairs)));
    // "name [key=value] [key=value]", then the line's end for the file.
    char line[kMaxLineBytes + 1];
    size_t used = 0;
    line[0] = 0;
    AddToLine(line, &used, kMaxLineBytes, name);
    for (int i = 0; i < count; ++i)
    {
        AddToLine(line, &used, kMaxLineBytes, " [");
        AddToLine(line, &used, kMaxLineBytes, TextAt(keys, i));
        AddToLine(line, &used, kMaxLineBytes, "=");
        AddToLine(line, &used, kMaxLineBytes, TextAt(values, i));
        AddToLine(line, &used, kMaxLineBytes, "]");
    }
    // The game's texts (a player's name, a setting) reach neither log as control sequences.
    char escaped[kMaxLineBytes * kMostEscapedBytesPerByte + 2];
    // The size passed is one short, which leaves room for the newline added below. That newline
    // overwrites the ending 0, so the text must go to KestLog first, while Append is given a
    // length.
    size_t length = EscapeForLog(line, used, escaped, sizeof(escaped) - 1);
    KestLog(0, "Analytics event: %s", escaped);
    escaped[length++] = '\n';
    // Held over both steps, so events stand in the same order in the file and in the record.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LogFile.Append(escaped, length);
    Keep(name, keys, values, count);
}

void PlatformAnalytics::Keep(const char* name, const char* const* keys, const char* const* values, int count)
{
    // Counts the packed size: a count byte, then each text with its ending 0. Event "start" with
    // level=3 takes 1 + 6 + 6 + 2 = 15 bytes. The caller must hold m_Mutex.
    size_t bytes = 1 + RecordedLength(name) + 1;
    for (int i = 0; i < count; ++i)
        bytes += RecordedLength(TextAt(keys, i)) + 1 + RecordedLength(TextAt(values, i)) + 1;
    if (m_EventCount == kMaxRecordedEvents)
        DropOldest(1);
    int dropped = 0;
    // Finds how many old events must go, so that the buffer is moved once. With starts 0, 40 and
    // 70, 100 bytes used, 30 needed and room for 110, dropping one leaves 60 + 30, which fits. The
    // loop also ends at an empty record, so kRecordBytes must hold the largest single event.
    while (dropped < m_EventCount && m_TextUsed - (dropped ? m_Starts[dropped] : 0) + bytes > size_t(kRecordBytes))
        ++dropped;
    DropOldest(dropped);
    char* at = m_Text.get() + m_TextUsed;
    m_Starts[m_EventCount++] = uint32_t(m_TextUsed);
    *at++ = char(count);
    const auto put = [&at](const char* text) {
        // Must cut exactly as the size count above did, or the write could pass the space that was
        // made.
        const size_t length = RecordedLength(text);
        std::memcpy(at, text, length);
        at += length;
        *at++ = 0;
    };
    put(name);
    for (int i = 0; i < count; ++i)
    {
        put(TextAt(keys, i));
        put(TextAt(values, i));
    }
    m_TextUsed = size_t(at - m_Text.get());
}

void PlatformAnalytics::DropOldest(int count)
{
    if (count <= 0)
        return;
    if (count >= m_EventCount)
    {
        m_EventCount = 0;
        m_TextUsed = 0;
        return;
    }
    const uint32_t first = m_Starts[count];
    // Source and target may overlap, hence memmove.
    std::memmove(m_Text.get(), m_Text.get() + first, m_TextUsed - first);
    m_TextUsed -= first;
    // Offsets shift with the text: starts 0, 40, 70 with one event dropped become 0, 30.
    for (int i = count; i < m_EventCount; ++i)
        m_Starts[i - count] = m_Starts[i] - first;
    m_EventCount -= count;
}

void PlatformAnalytics::LogEvent(const char* name)
{
    Record(name, nullptr, nullptr, 0);
}

void PlatformAnalytics::LogEvent(const char* name, const char* parameter, const char* value)
{
    Record(name, &parameter, &value, 1);
}

void PlatformAnalytics::LogEvent(const char* name, const Parameters& pairs)
{
    const char* keys[kMaxPairs];
    const char* values[kMaxPairs];
    const int count = int(std::min(pairs.size(), size_t(kMaxPairs)));
    for (int i = 0; i < count; ++i)
    {
        // Borrowed pointers: they hold as long as pairs does, and Record copies the texts before
        // it returns.
        keys[i] = pairs[size_t(i)].first.c_str();
        values[i] = pairs[size_t(i)].second.c_str();
    }
    Record(name, keys, values, count);
}

void PlatformAnalytics::LogEventPairs(const char* name, const char* const* keys, const char* const* values, int count)
{
    Record(name, keys, values, count);
}

void PlatformAnalytics::LogText(const char* text)
{
    KestLog(0, "Analytics: %s", text ? text : "");
}

std::vector<AnalyticsEvent> PlatformAnalytics::GetEvents() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<AnalyticsEvent> events(static_cast<size_t>(m_EventCount));
    for (int i = 0; i < m_EventCount; ++i)
    {
        // Reads back in the order Keep wrote: count, name, then key and value in turn.
        const char* at = m_Text.get() + m_Starts[i];
        const int count = int(*at++);
        const auto take = [&at]() {
            const char* text = at;
            at += std::strlen(text) + 1;
            return std::string(text);
        };
        AnalyticsEvent& event = events[size_t(i)];
        event.name = take();
        for (int k = 0; k < count; ++k)
        {
            // The key is taken in its own statement because the order in which function arguments
            // are evaluated is not fixed, and key and value could swap.
            std::string key = take();
            event.parameters.push_back(std::make_pair(key, take()));
        }
    }
    return events;
}

void PlatformAnalytics::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Only the memory record is emptied; lines already logged stay.
    m_EventCount = 0;
    m_TextUsed = 0;
}

PlatformAnalytics& GetPlatformAnalytics()
{
    static PlatformAnalytics s_Analytics;
    return s_Analytics;
}
